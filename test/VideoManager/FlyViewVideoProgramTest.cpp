// The whole program under Xvfb (drawn by Mesa's OpenGL, or by the software scene
// graph) with a gst-launch test pattern on UDP 5600, named by the video settings or
// announced by the camera of a fake vehicle on UDP 14550: the fly view shows the
// pattern as the program starts, bar by bar in the stream's colours, the camera's time lapse makes
// station photos of it in the photo folder, and the program re-streams it through its
// own RTSP server on loopback. With the PX4 kit's vehicle connected the operator
// records the video with its subtitles from the fly view, and the picture comes back
// after the sender was gone. Runs in a network namespace of its own; the program
// runs as the unprivileged test user.

#include <QtTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QDirIterator>
#include <QImage>
#include <QImageReader>

#include <functional>

#include "../App/ProgramProcess.h"
#include "../VideoReceiver/GstProbe.h"
#include "../VideoReceiver/VideoTestSupport.h"
#include "FakeCamera.h"
#include "FakeVehicle.h"
#include "SubtitleHeader.h"
#include "Support/Px4Kit.h"

using namespace ProgramProcess;

namespace {

// Set when the kit's case is named on the command line (it runs on its own).
bool kitRunAskedFor = false;

// The colour kinds of the pattern's bars: each channel strong (1), absent (0) or either (-1).
bool fits(int value, int want)
{
    return want < 0 || (want ? value > 150 : value < 80);
}

// The screen of an Xvfb started with -fbdir: an XWD file of 32-bit pixels.
struct Screen
{
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    QByteArray pixels;   // BGRX, row by row

    static Screen read(const QString& path)
    {
        Screen screen;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return screen;
        }
        const QByteArray data = file.readAll();
        auto word = [&](int index) {
            const uchar* p = reinterpret_cast<const uchar*>(data.constData()) + 4 * index;
            return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
        };
        if (data.size() < 100) {
            return screen;
        }
        const quint32 headerSize = word(0);
        screen.width = int(word(4));
        screen.height = int(word(5));
        const quint32 bitsPerPixel = word(11);
        screen.bytesPerLine = int(word(12));
        const quint32 colormapEntries = word(19);
        const qint64 offset = qint64(headerSize) + qint64(colormapEntries) * 12;
        if (bitsPerPixel != 32 || offset + qint64(screen.bytesPerLine) * screen.height > data.size()) {
            screen.width = screen.height = 0;
            return screen;
        }
        screen.pixels = data.mid(int(offset), screen.bytesPerLine * screen.height);
        return screen;
    }

    // Calls f(x, y) for each pixel of the kind.
    template <typename F>
    void forEach(int r, int g, int b, F f) const
    {
        const uchar* p = reinterpret_cast<const uchar*>(pixels.constData());
        for (int y = 0; y < height; ++y) {
            const uchar* row = p + qint64(y) * bytesPerLine;
            for (int x = 0; x < width; ++x) {
                const uchar* pixel = row + 4 * x;
                if (fits(pixel[2], r) && fits(pixel[1], g) && fits(pixel[0], b)) {
                    f(x, y);
                }
            }
        }
    }

    // How many pixels are of the kind.
    int count(int r, int g, int b) const
    {
        int n = 0;
        forEach(r, g, b, [&n](int, int) { ++n; });
        return n;
    }

    // How many pixels inside the rectangle are of the kind.
    int countIn(const QRect& area, int r, int g, int b) const
    {
        int n = 0;
        forEach(r, g, b, [&](int x, int y) { n += area.contains(x, y) ? 1 : 0; });
        return n;
    }

    // The pattern's yellow, cyan and magenta bars are there; nothing else on the
    // screen has these colours.
    bool showsPattern() const
    {
        const int area = width * height;
        return area > 0 && count(1, 1, 0) > area / 1000 && count(0, 1, 1) > area / 1000 &&
               count(1, 0, 1) > area / 1000;
    }

    // Whether the pixel at x, y is of the kind.
    bool isKind(int x, int y, int r, int g, int b) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return false;
        }
        const uchar* pixel = reinterpret_cast<const uchar*>(pixels.constData()) + qint64(y) * bytesPerLine + 4 * x;
        return fits(pixel[2], r) && fits(pixel[1], g) && fits(pixel[0], b);
    }

    // The top left of the pattern's yellow bar, or the screen's size when there is none.
    // The bar is the only yellow area on the screen at least 9 pixels wide and high; a
    // thin yellow line elsewhere (the compass's camera cone) is no bar.
    QPoint yellowTopLeft() const
    {
        QPoint corner(width, height);
        forEach(1, 1, 0, [&](int x, int y) {
            if (isKind(x + 8, y, 1, 1, 0) && isKind(x, y + 8, 1, 1, 0) && isKind(x + 8, y + 8, 1, 1, 0)) {
                corner.setX(std::min(corner.x(), x));
                corner.setY(std::min(corner.y(), y));
            }
        });
        return corner;
    }

    // The x of the first cyan pixel from x along the row, going by step; -1: none.
    int findCyan(int row, int x, int step) const
    {
        if (row < 0 || row >= height) {
            return -1;
        }
        const uchar* line = reinterpret_cast<const uchar*>(pixels.constData()) + qint64(row) * bytesPerLine;
        for (; x >= 0 && x < width; x += step) {
            if (fits(line[4 * x + 2], 0) && fits(line[4 * x + 1], 1) && fits(line[4 * x], 1)) {
                return x;
            }
        }
        return -1;
    }

    // The pattern is shown mirrored: along its top bars the cyan one is left of the
    // yellow one (the tool bar's text elsewhere may be of a cyan kind too).
    bool mirrored() const
    {
        const QPoint yellow = yellowTopLeft();
        return findCyan(yellow.y() + 5, yellow.x(), -1) >= 0;
    }

    // Where the (unmirrored) pattern's picture is on the screen: its seven top
    // bars are of one width, yellow the second and cyan the third.
    QRect picture(double aspectRatio) const
    {
        const QPoint yellow = yellowTopLeft();
        const int cyanLeft = findCyan(yellow.y() + 5, yellow.x(), 1);
        const int bar = cyanLeft - yellow.x();
        if (cyanLeft < 0 || bar <= 0) {
            return QRect();
        }
        return QRect(yellow.x() - bar, yellow.y(), 7 * bar, int(7 * bar / aspectRatio));
    }

    // The upper seven bars of the pattern across the picture, left to right, each by
    // its colour kind: "wycgmrb" is the stream's own picture; '?' a colour of no kind.
    QString upperBars(const QRect& picture) const
    {
        static const struct { char name; int r, g, b; } kinds[] = {
            {'w', 1, 1, 1}, {'y', 1, 1, 0}, {'c', 0, 1, 1}, {'g', 0, 1, 0},
            {'m', 1, 0, 1}, {'r', 1, 0, 0}, {'b', 0, 0, 1}, {'k', 0, 0, 0},
        };
        QString bars;
        for (int i = 0; i < 7; ++i) {
            const int x = picture.x() + int((i + 0.5) * picture.width() / 7);
            const int y = picture.y() + picture.height() / 3;
            char name = '?';
            if (x >= 0 && x < width && y >= 0 && y < height) {
                const uchar* pixel = reinterpret_cast<const uchar*>(pixels.constData()) + qint64(y) * bytesPerLine + 4 * x;
                for (const auto& kind : kinds) {
                    if (fits(pixel[2], kind.r) && fits(pixel[1], kind.g) && fits(pixel[0], kind.b)) {
                        name = kind.name;
                        break;
                    }
                }
            }
            bars += QChar(name);
        }
        return bars;
    }

    QImage image() const
    {
        return QImage(reinterpret_cast<const uchar*>(pixels.constData()), width, height, bytesPerLine,
                      QImage::Format_RGB32)
            .copy();
    }
};

// An Xvfb of the test's own (Mesa draws the program's OpenGL) whose screen the
// test reads and where it moves and clicks the mouse as an operator does.
class OwnDisplay
{
public:
    ~OwnDisplay()
    {
        if (_xvfb.state() != QProcess::NotRunning) {
            _xvfb.terminate();
            _xvfb.waitForFinished(5000);
        }
    }

    // Another X server (a test elsewhere on the machine) may hold any given number.
    bool start()
    {
        if (!_fb.isValid() || !QFile::setPermissions(_fb.path(), worldReadable())) {
            return false;
        }
        _xvfb.setProcessChannelMode(QProcess::MergedChannels);
        for (int number = 57; number < 120 && _name.isEmpty(); ++number) {
            if (QFile::exists(QString("/tmp/.X%1-lock").arg(number)) ||
                QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number))) {
                continue;
            }
            _xvfb.start("Xvfb", {QString(":%1").arg(number), "-screen", "0", "1280x800x24", "-fbdir", _fb.path(),
                                 "-ac", "-nolisten", "tcp"});
            if (!_xvfb.waitForStarted(5000)) {
                return false;
            }
            QTest::qWait(1000);
            if (_xvfb.state() == QProcess::Running) {
                _name = QString(":%1").arg(number);
            } else {
                _xvfb.waitForFinished(1000);
            }
        }
        return !_name.isEmpty();
    }

    QString name() const { return _name; }
    Screen screen() const { return Screen::read(QDir(_fb.path()).filePath("Xvfb_screen0")); }

    // Waits until the screen shows the pattern, mirrored or not as asked; false
    // (the screen kept in the temporary folder for a look) when it does not.
    bool waitForPattern(int timeoutMs, bool mirrored = false, Screen* shown = nullptr) const
    {
        QElapsedTimer timer;
        timer.start();
        Screen now;
        bool found = false;
        while (!found && timer.elapsed() < timeoutMs) {
            QTest::qWait(500);
            now = screen();
            found = now.showsPattern() && now.mirrored() == mirrored;
        }
        if (!found) {
            now.image().save(QDir::temp().filePath("FlyViewVideoProgramTest-screen.png"));
        }
        if (shown) {
            *shown = now;
        }
        return found;
    }

    // A click of the left mouse button at the point of the screen.
    bool click(const QPoint& point) const
    {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", _name);
        xdotool.setProcessEnvironment(env);
        xdotool.setProcessChannelMode(QProcess::MergedChannels);
        xdotool.start("xdotool", {"mousemove", QString::number(point.x()), QString::number(point.y()), "sleep", "0.3",
                                  "click", "1"});
        if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0) {
            qWarning().noquote() << "xdotool:" << xdotool.readAll();
            return false;
        }
        return true;
    }

private:
    QTemporaryDir _fb;
    QProcess _xvfb;
    QString _name;
};

// The program on the test's display with a home of its own, re-streaming its video
// at rtsp://127.0.0.1:rtspPort/live; the test user's home is taken back at the end.
class FlyViewProgram
{
public:
    ~FlyViewProgram()
    {
        if (_program) {
            if (_program->running()) {
                _program->signal(SIGTERM);
                _program->waitForFinished(20000);
            }
            _program.reset();
        }
        if (_prepared) {
            takeHomeBack(home);
        }
    }

    // The program's copy, its home and its settings: the re-stream's and the given ones.
    bool prepare(const std::function<void(QSettings&)>& settings)
    {
        _executable = copyForTestUser(_programFolder, qEnvironmentVariable("SKYLOOM_PROGRAM"), "skyloom");
        home = _homeDir.path();
        if (_executable.isEmpty() || !prepareHome(home)) {
            return false;
        }
        rtspPort = videotest::freeTcpPort();
        {
            QSettings values(settingsFile(home), QSettings::IniFormat);
            values.setValue("gstDebugLevel", 2);
            // The namespace has no network: the map's notice of that (yellow-framed, above the
            // map) is not what these tests look at, and would be taken for the pattern's yellow.
            values.setValue("checkInternet", false);
            values.setValue("Video/enableVideoProxy", true);
            values.setValue("Video/videoProxyUrl", QString("rtsp://127.0.0.1:%1/live").arg(rtspPort));
            settings(values);
        }
        _prepared = true;
        return handHomeToTestUser(home);
    }

    // Starts it on the display, its logging rules and scene graph as given (none:
    // OpenGL, drawn by Mesa); true once its root window is up.
    bool start(const QString& display, const QString& loggingRules = QString(), const QString& sceneGraph = QString())
    {
        _program = std::make_unique<Program>(_executable, home, uniqueGuardKey());
        _program->setEnvironmentValue("QT_QPA_PLATFORM", "xcb");
        _program->setEnvironmentValue("DISPLAY", display);
        _program->setEnvironmentValue("LIBGL_ALWAYS_SOFTWARE", "1");
        _program->setEnvironmentValue("QT_QUICK_BACKEND", sceneGraph);
        // The scene graph says what draws it (OpenGL names its renderer).
        _program->setEnvironmentValue("QSG_INFO", "1");
        if (!loggingRules.isEmpty()) {
            _program->setEnvironmentValue("QT_LOGGING_RULES", loggingRules);
        }
        _program->start();
        return _program->waitForOutput(kRootWindowLine, 60000);
    }

    Program* operator->() { return _program.get(); }

    // The lines of its output that match.
    QString lines(const QString& pattern) { return _program->output().split('\n').filter(QRegularExpression(pattern)).join('\n'); }

    QString home;
    quint16 rtspPort = 0;

private:
    QTemporaryDir _programFolder;
    QTemporaryDir _homeDir;
    QString _executable;
    std::unique_ptr<Program> _program;
    bool _prepared = false;
};

// Frames a client of the program's RTSP re-stream gets within the time.
int restreamedFrames(quint16 rtspPort, int wanted, int timeoutMs)
{
    videotest::Probe client(QString("rtspsrc location=rtsp://127.0.0.1:%1/live protocols=tcp ! rtph264depay ! "
                                    "h264parse ! appsink name=out sync=false")
                                .arg(rtspPort));
    return client.play() ? client.pull(wanted, timeoutMs) : 0;
}

// How many pixels of the image are of the kind, as Screen::count.
int countColour(const QImage& image, int r, int g, int b)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (fits(qRed(p), r) && fits(qGreen(p), g) && fits(qBlue(p), b)) {
                ++n;
            }
        }
    }
    return n;
}

// The files of the kind below the folder (the program's home).
QStringList filesBelow(const QString& folder, const QString& pattern)
{
    QStringList files;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    return files;
}

QStringList photosBelow(const QString& folder)
{
    return filesBelow(folder, "*.jpg");
}

// A picture of the screen among the build's screenshots.
void keepPicture(const Screen& screen, const QString& name)
{
    const QString folder = QStringLiteral(SKYLOOM_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    screen.image().save(QDir(folder).filePath(name));
}

// The autopilot's own altitude above mean sea level, from its estimator; NaN before it has one.
double kitAltitude(const Px4Kit& kit)
{
    const QString text = kit.command("listener", {"vehicle_global_position", "-n", "1"});
    const QRegularExpressionMatch match = QRegularExpression("\\balt: (-?[0-9.]+)").match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : NAN;
}

// h:mm:ss.hh of a subtitle event in milliseconds.
int eventStartMs(const QString& line)
{
    const QStringList parts = line.section(',', 1, 1).split(QRegularExpression("[:.]"));
    return parts.value(0).toInt() * 3600000 + parts.value(1).toInt() * 60000 + parts.value(2).toInt() * 1000 +
           parts.value(3).toInt() * 10;
}

// Why a test that presses the program's buttons cannot run here; null when it can.
const char* missingDisplayTools()
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        return "Xvfb is not installed";
    }
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
        return "xdotool is not installed (scripts/deps.sh installs it): the fly view's buttons cannot be pressed";
    }
    return nullptr;
}

// The video settings of a stream sent to UDP 5600.
void useUdpPort5600(QSettings& settings)
{
    settings.setValue("Video/videoSource", "UDP h.264 Video Stream");
    settings.setValue("Video/udpPort", 5600);
}

}   // namespace

class FlyViewVideoProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void flyViewShowsTheTestPattern_data()
    {
        QTest::addColumn<bool>("fromCamera");
        QTest::addColumn<QString>("sceneGraph");
        QTest::addColumn<QString>("picture");
        // The video settings name the stream; OpenGL (Mesa) draws the scene, or the
        // software scene graph does.
        QTest::newRow("video settings, OpenGL") << false << QString() << "flyViewVideo-opengl.png";
        QTest::newRow("video settings, software") << false << QString("software") << "flyViewVideo-software.png";
        // The settings name none; the vehicle's camera announces it.
        QTest::newRow("camera stream, OpenGL") << true << QString() << "flyViewVideo-camera-opengl.png";
        QTest::newRow("camera stream, software") << true << QString("software") << "flyViewVideo-camera-software.png";
    }

    void flyViewShowsTheTestPattern()
    {
        QFETCH(bool, fromCamera);
        QFETCH(QString, sceneGraph);
        QFETCH(QString, picture);
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            QSKIP("Xvfb is not installed");
        }
        OwnDisplay display;
        QVERIFY2(display.start(), "no free X display");

        FlyViewProgram skyloom;
        QVERIFY(skyloom.prepare([fromCamera](QSettings& settings) {
            if (fromCamera) {
                settings.setValue("Video/videoSource", "No Video Available");
            } else {
                useUdpPort5600(settings);
            }
        }));
        const QString home = skyloom.home;

        videotest::Sender sender(videotest::h264Sender(5600, 640, 360));
        QVERIFY(sender.start());

        QVERIFY2(skyloom.start(display.name(), QString(), sceneGraph), qPrintable(skyloom->output()));

        // A vehicle on the program's UDP port whose camera announces its stream on
        // UDP 5600 (a bare port: RTP, from anywhere).
        std::unique_ptr<FakeVehicle> vehicle;
        FakeCamera* camera = nullptr;
        if (fromCamera) {
            vehicle = std::make_unique<FakeVehicle>(1, MAV_COMP_ID_AUTOPILOT1);
            camera = new FakeCamera(vehicle.get());
            FakeCamera::Stream stream;
            stream.type = VIDEO_STREAM_TYPE_RTPUDP;
            stream.uri = "5600";
            stream.width = 640;
            stream.height = 360;
            camera->setStreams({stream});
            QVERIFY(vehicle->addUdpTransport(14550) >= 0);
            vehicle->startHeartbeats(200);
            camera->startHeartbeats(200);
        }

        // The colour bars of the pattern in the fly view's video, the stream's seven
        // upper bars in their order and colours.
        Screen screen;
        const bool shown = display.waitForPattern(30000, false, &screen);
        if (!shown) {
            qWarning().noquote() << skyloom.lines("Video|GStreamer|qml|QML|GL|video");
        }
        QVERIFY(shown);
        QCOMPARE(skyloom->output().contains("GL_RENDERER"), sceneGraph.isEmpty());
        QTest::qWait(500);
        screen = display.screen();
        keepPicture(screen, picture);
        const QRect shownPicture = screen.picture(640.0 / 360.0);
        QVERIFY2(shownPicture.width() > 100, qPrintable(QString("picture %1 wide").arg(shownPicture.width())));
        QCOMPARE(screen.upperBars(shownPicture), QString("wycgmrb"));

        // The vehicle's camera takes a time lapse: the station takes a photo of the shown
        // video for each new photo the camera counts, in its photo folder.
        if (camera) {
            QElapsedTimer timer;
            timer.start();
            while (camera->commands(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS).isEmpty() && timer.elapsed() < 30000) {
                QTest::qWait(200);
            }
            QVERIFY2(!camera->commands(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS).isEmpty(), qPrintable(skyloom->output().right(3000)));
            QTest::qWait(500);
            camera->setImageStatus(3);   // time lapse, in progress
            camera->addPhotos(1);
            camera->sendCaptureStatus();
            QStringList photos;
            timer.restart();
            while (photos.isEmpty() && timer.elapsed() < 10000) {
                QTest::qWait(200);
                photos = photosBelow(home);
            }
            if (photos.isEmpty()) {
                qWarning().noquote() << skyloom.lines("hoto|Media|still");
            }
            QCOMPARE(photos.size(), 1);
            QVERIFY2(photos.first().contains("/Photos/Local/"), qPrintable(photos.first()));
            QTest::qWait(300);
            QImageReader reader(photos.first());
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            const QImage photo = reader.read();
            QVERIFY2(!photo.isNull(), qPrintable(reader.errorString()));
            const int area = photo.width() * photo.height();
            QVERIFY2(countColour(photo, 1, 1, 0) > area / 50 && countColour(photo, 0, 1, 1) > area / 50 &&
                         countColour(photo, 1, 0, 1) > area / 50,
                     qPrintable(QString("%1 x %2").arg(photo.width()).arg(photo.height())));
            // Another photo of the camera, another station photo.
            camera->addPhotos(1);
            camera->sendCaptureStatus();
            timer.restart();
            while (photosBelow(home).size() < 2 && timer.elapsed() < 10000) {
                QTest::qWait(200);
            }
            QCOMPARE(photosBelow(home).size(), 2);
        }

        // The program passes the stream on through its own RTSP server.
        const int frames = restreamedFrames(skyloom.rtspPort, 10, 25000);
        if (frames < 10) {
            qWarning().noquote() << skyloom.lines("roxy|RTSP|rtsp");
        }
        QVERIFY(frames >= 10);
    }

    void ownWindowTakesThePicture_data()
    {
        QTest::addColumn<QString>("sceneGraph");
        QTest::addColumn<QString>("picture");
        QTest::newRow("OpenGL") << QString() << "flyViewVideo-ownWindow.png";
        QTest::newRow("software") << QString("software") << "flyViewVideo-ownWindow-software.png";
    }

    // The operator moves the video to a window of its own ("Own window" on the
    // video): the picture is drawn there, larger than in the fly view's corner,
    // which shows none meanwhile.
    void ownWindowTakesThePicture()
    {
        QFETCH(QString, sceneGraph);
        QFETCH(QString, picture);
        if (const char* missing = missingDisplayTools()) {
            QSKIP(missing);
        }
        OwnDisplay display;
        QVERIFY2(display.start(), "no free X display");
        FlyViewProgram skyloom;
        QVERIFY(skyloom.prepare(useUdpPort5600));
        videotest::Sender sender(videotest::h264Sender(5600, 640, 360));
        QVERIFY(sender.start());
        QVERIFY2(skyloom.start(display.name(), QString(), sceneGraph), qPrintable(skyloom->output()));
        Screen screen;
        QVERIFY(display.waitForPattern(30000, false, &screen));
        QTest::qWait(1000);
        screen = display.screen();
        const int corner = screen.count(1, 1, 0);
        const QRect inCorner = screen.picture(640.0 / 360.0);
        QVERIFY(inCorner.width() > 100);
        // "Own window" is the middle one of the three buttons along the video's
        // lower right edge (each 100 wide, 4 apart, 6 from the edge).
        QVERIFY(display.click(QPoint(inCorner.x() + inCorner.width() - 160, inCorner.y() + inCorner.height() - 26)));
        QElapsedTimer timer;
        timer.start();
        while (screen.count(1, 1, 0) < 3 * corner && timer.elapsed() < 15000) {
            QTest::qWait(300);
            screen = display.screen();
        }
        keepPicture(screen, picture);
        QVERIFY2(screen.count(1, 1, 0) >= 3 * corner,
                 qPrintable(QString("%1 yellow pixels, %2 in the corner").arg(screen.count(1, 1, 0)).arg(corner)));
        QVERIFY(screen.showsPattern());
        // The fly view's corner keeps no picture of its own meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(display.screen().countIn(inCorner, 1, 1, 0) < corner / 50, 5000);
        screen = display.screen();
        QCOMPARE(screen.upperBars(screen.picture(640.0 / 360.0)), QString("wycgmrb"));
        QVERIFY(skyloom->running());
    }

    // The program with the PX4 kit's vehicle: the fly view shows the pattern; the
    // operator records it from the fly view's record button, and the recording starts
    // at a key frame with subtitles of PX4's values beside it; the RTSP re-stream
    // delivers; after the sender went away the channel restarts on its timer until a
    // new sender's picture (the pattern mirrored) is shown.
    void withTheKitsVehicle()
    {
        if (!kitRunAskedFor) {
            QSKIP("Runs on its own against the PX4 kit (FlyViewVideoPX4Sitl)");
        }
        PX4KIT_IN_OWN_NAMESPACE(280000);
        if (const char* missing = missingDisplayTools()) {
            QSKIP(missing);
        }
        OwnDisplay display;
        QVERIFY2(display.start(), "no free X display");
        FlyViewProgram skyloom;
        QVERIFY(skyloom.prepare([](QSettings& settings) {
            useUdpPort5600(settings);
            // The subtitles' values.
            settings.setValue("ValuesWidget/large", QStringList({"Vehicle.altitudeAMSL"}));
            settings.setValue("ValuesWidget/small", QStringList({"Vehicle.heading"}));
        }));

        QTemporaryDir work;
        Px4Kit kit(work.path());
        QString error;
        QVERIFY2(kit.start(&error), qPrintable(error));

        auto sender = std::make_unique<videotest::Sender>(videotest::h264Sender(5600, 640, 360));
        QVERIFY(sender->start());
        QVERIFY2(skyloom.start(display.name(), "MultiVehicleManagerLog.debug=true;VideoManagerLog.debug=true;"
                                               "VideoReceiverLog.debug=true"),
                 qPrintable(skyloom->output()));
        Screen screen;
        const bool shown = display.waitForPattern(30000, false, &screen);
        if (!shown) {
            qWarning().noquote() << skyloom.lines("Video|GStreamer|qml|QML|GL|video");
        }
        QVERIFY(shown);
        QVERIFY2(QTest::qWaitFor([&]() { return skyloom->output().contains("Adding new vehicle"); }, 30000),
                 qPrintable(skyloom.lines("ehicle")));
        // The autopilot's estimator has its position (the altitude the subtitles carry).
        QVERIFY2(QTest::qWaitFor([&]() { return !std::isnan(kitAltitude(kit)); }, 90000),
                 qPrintable(kit.command("listener", {"vehicle_global_position", "-n", "1"})));
        QTest::qWait(2000);
        screen = display.screen();
        keepPicture(screen, "flyViewVideo-px4.png");

        // The record button sits in the video's upper left corner.
        const QRect picture = screen.picture(640.0 / 360.0);
        QVERIFY2(picture.width() > 100, qPrintable(QString("picture %1,%2 %3x%4").arg(picture.x()).arg(picture.y())
                                                     .arg(picture.width()).arg(picture.height())));
        const QPoint recordButton(picture.left() + 23, picture.top() + 23);
        QVERIFY(display.click(recordButton));
        QStringList recordings;
        QVERIFY2(QTest::qWaitFor([&]() { return !(recordings = filesBelow(skyloom.home, "*.ts")).isEmpty(); }, 10000),
                 qPrintable(skyloom.lines("ecord|Media")));
        QCOMPARE(recordings.size(), 1);
        QVERIFY2(recordings.first().contains("/Video/"), qPrintable(recordings.first()));
        QTest::qWait(1000);
        keepPicture(display.screen(), "flyViewVideo-px4-recording.png");
        QTest::qWait(3500);
        QVERIFY(display.click(recordButton));
        QVERIFY2(QTest::qWaitFor([&]() { return skyloom->output().contains("onStopRecordingComplete("); }, 10000),
                 qPrintable(skyloom.lines("ecord|Media")));
        const double altitude = kitAltitude(kit);

        // The recording: its stream found by the demuxer, its first picture a key frame.
        {
            videotest::Probe probe(QString("filesrc location=%1 ! tsdemux ! queue ! h264parse ! "
                                           "video/x-h264,stream-format=byte-stream,alignment=au ! appsink name=out "
                                           "sync=false")
                                       .arg(recordings.first()));
            QVERIFY(probe.play());
            std::vector<bool> keyFrames;
            QVERIFY(probe.pull(10, 5000, &keyFrames) >= 10);
            QVERIFY(keyFrames.front());
        }
        // Its subtitles beside it: the header, then an event a second with PX4's altitude.
        QString assPath = recordings.first();
        assPath.replace(QRegularExpression("\\.ts$"), ".ass");
        QFile subtitles(assPath);
        QVERIFY2(subtitles.open(QIODevice::ReadOnly), qPrintable(assPath));
        const QByteArray ass = subtitles.readAll();
        QCOMPARE(ass.left(subtitletest::kHeader.size()), subtitletest::kHeader);
        const QStringList lines = QString::fromUtf8(ass).split('\n');
        const QStringList clocks = lines.filter("{\\pos(10,35)}");
        QVERIFY2(clocks.size() >= 3 && clocks.size() <= 8, qPrintable(lines.join('\n')));
        for (int i = 1; i < clocks.size(); ++i) {
            const int step = eventStartMs(clocks[i]) - eventStartMs(clocks[i - 1]);
            QVERIFY2(step >= 700 && step <= 1300, qPrintable(clocks.join('\n')));
        }
        QVERIFY2(!lines.filter("{\\an3\\pos(295,1075)}Alt (AMSL):").isEmpty(), qPrintable(lines.join('\n')));
        const QStringList altitudes = lines.filter("{\\pos(305,1075)}");
        QVERIFY(!altitudes.isEmpty());
        const double recorded = altitudes.last().section('}', 1).section(' ', 0, 0).toDouble();
        QVERIFY2(std::abs(recorded - altitude) < 2.0, qPrintable(QString("%1 recorded, %2 from PX4").arg(altitudes.last()).arg(altitude)));

        // The program passes the stream on through its own RTSP server.
        const int frames = restreamedFrames(skyloom.rtspPort, 10, 25000);
        if (frames < 10) {
            qWarning().noquote() << skyloom.lines("roxy|RTSP|rtsp");
        }
        QVERIFY(frames >= 10);

        // The sender goes away: the stream closes on its watchdog and the channel
        // restarts on its timer, again while nothing comes; a new sender's picture
        // (mirrored, so it cannot be the last frame left standing) is then shown.
        const int mark = skyloom->output().size();
        sender.reset();
        QElapsedTimer sinceClose;
        const QRegularExpression closed("streamingChanged\\( false \\)|onStopDecodingComplete\\(");
        QVERIFY2(QTest::qWaitFor([&]() { return skyloom->output().mid(mark).contains(closed); }, 30000),
                 qPrintable(skyloom.lines("Video")));
        sinceClose.start();
        const QString restart = "Restart video streaming 0";
        QVERIFY2(QTest::qWaitFor([&]() { return skyloom->output().mid(mark).contains(restart); }, 15000),
                 qPrintable(skyloom->output().mid(mark)));
        QVERIFY2(sinceClose.elapsed() >= 2500, qPrintable(skyloom->output().mid(mark)));
        sender = std::make_unique<videotest::Sender>(
            videotest::h264Sender(5600, 640, 360).replace("! x264enc", "! videoflip video-direction=horiz ! x264enc"));
        QVERIFY(sender->start());
        const bool back = display.waitForPattern(60000, true, &screen);
        if (!back) {
            qWarning().noquote() << skyloom->output().mid(mark);
        }
        QVERIFY(back);
        keepPicture(screen, "flyViewVideo-px4-back.png");
        QVERIFY(skyloom->output().mid(mark).count(restart) >= 1);
        QVERIFY(skyloom->running());
        kit.stop();
    }
};

int main(int argc, char* argv[])
{
    gst_init(&argc, &argv);
    for (int i = 1; i < argc; ++i) {
        kitRunAskedFor = kitRunAskedFor || QByteArray(argv[i]) == "withTheKitsVehicle";
    }
    QCoreApplication app(argc, argv);
    FlyViewVideoProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FlyViewVideoProgramTest.moc"
