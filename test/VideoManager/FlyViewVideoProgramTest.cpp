// The whole program under Xvfb (Mesa's OpenGL) with a gst-launch test pattern
// on UDP 5600, named by the video settings or announced by the camera of a fake
// vehicle on UDP 14550: the fly view shows the pattern, the camera's time lapse makes
// station photos of it in the photo folder, and the program re-streams it through its
// own RTSP server on loopback. Runs in a network namespace of its own; the program
// runs as the unprivileged test user.

#include <QtTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QDirIterator>
#include <QImageReader>

#include "../App/ProgramProcess.h"
#include "../VideoReceiver/VideoTestSupport.h"
#include "FakeCamera.h"
#include "FakeVehicle.h"

using namespace ProgramProcess;

namespace {

// The screen of an Xvfb started with -fbdir: an XWD file of 32-bit pixels.
struct Screen
{
    int width = 0;
    int height = 0;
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
        const quint32 bytesPerLine = word(12);
        const quint32 colormapEntries = word(19);
        const qint64 offset = qint64(headerSize) + qint64(colormapEntries) * 12;
        if (bitsPerPixel != 32 || offset + qint64(bytesPerLine) * screen.height > data.size()) {
            screen.width = screen.height = 0;
            return screen;
        }
        screen.pixels = data.mid(int(offset), int(bytesPerLine) * screen.height);
        return screen;
    }

    // How many pixels are of the kind: each channel strong (1), absent (0) or either (-1).
    int count(int r, int g, int b) const
    {
        auto fits = [](int value, int want) { return want < 0 || (want ? value > 150 : value < 80); };
        int n = 0;
        const uchar* p = reinterpret_cast<const uchar*>(pixels.constData());
        for (int i = 0; i + 3 < pixels.size(); i += 4) {
            if (fits(p[i + 2], r) && fits(p[i + 1], g) && fits(p[i], b)) {
                ++n;
            }
        }
        return n;
    }
};

// How many pixels of the image are of the kind, as Screen::count.
int countColour(const QImage& image, int r, int g, int b)
{
    auto fits = [](int value, int want) { return want < 0 || (want ? value > 150 : value < 80); };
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

// The photos below the folder (the program's home).
QStringList photosBelow(const QString& folder)
{
    QStringList photos;
    QDirIterator it(folder, {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        photos << it.next();
    }
    return photos;
}

}   // namespace

class FlyViewVideoProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void flyViewShowsTheTestPattern_data()
    {
        QTest::addColumn<bool>("fromCamera");
        // The video settings name the stream.
        QTest::newRow("video settings") << false;
        // The settings name none; the vehicle's camera announces it.
        QTest::newRow("camera stream") << true;
    }

    void flyViewShowsTheTestPattern()
    {
        QFETCH(bool, fromCamera);
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            QSKIP("Xvfb is not installed");
        }
        QTemporaryDir fb;
        QVERIFY(QFile::setPermissions(fb.path(), worldReadable()));
        // A display of its own: another X server (a test elsewhere on the
        // machine) may hold any given number.
        QProcess xvfb;
        xvfb.setProcessChannelMode(QProcess::MergedChannels);
        QString display;
        for (int number = 57; number < 120 && display.isEmpty(); ++number) {
            if (QFile::exists(QString("/tmp/.X%1-lock").arg(number)) ||
                QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number))) {
                continue;
            }
            xvfb.start("Xvfb", {QString(":%1").arg(number), "-screen", "0", "1280x800x24", "-fbdir", fb.path(), "-ac",
                                "-nolisten", "tcp"});
            QVERIFY(xvfb.waitForStarted(5000));
            QTest::qWait(1000);
            if (xvfb.state() == QProcess::Running) {
                display = QString(":%1").arg(number);
            } else {
                xvfb.waitForFinished(1000);
            }
        }
        QVERIFY2(!display.isEmpty(), "no free X display");

        QTemporaryDir programFolder;
        const QString program = copyForTestUser(programFolder, qEnvironmentVariable("SKYLOOM_PROGRAM"), "skyloom");
        QVERIFY(!program.isEmpty());
        QTemporaryDir homeDir;
        const QString home = homeDir.path();
        QVERIFY(prepareHome(home));
        const quint16 rtspPort = videotest::freeTcpPort();
        {
            QSettings settings(settingsFile(home), QSettings::IniFormat);
            settings.setValue("gstDebugLevel", 2);
            if (fromCamera) {
                settings.setValue("Video/videoSource", "No Video Available");
            } else {
                settings.setValue("Video/videoSource", "UDP h.264 Video Stream");
                settings.setValue("Video/udpPort", 5600);
            }
            settings.setValue("Video/enableVideoProxy", true);
            settings.setValue("Video/videoProxyUrl", QString("rtsp://127.0.0.1:%1/live").arg(rtspPort));
        }
        QVERIFY(handHomeToTestUser(home));

        videotest::Sender sender(videotest::h264Sender(5600, 640, 360));
        QVERIFY(sender.start());

        Program skyloom(program, home, uniqueGuardKey());
        skyloom.setEnvironmentValue("QT_QPA_PLATFORM", "xcb");
        skyloom.setEnvironmentValue("DISPLAY", display);
        skyloom.setEnvironmentValue("LIBGL_ALWAYS_SOFTWARE", "1");
        skyloom.setEnvironmentValue("QT_QUICK_BACKEND", "");
        skyloom.start();
        QVERIFY2(skyloom.waitForOutput(kRootWindowLine, 60000), qPrintable(skyloom.output()));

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

        // The colour bars of the pattern in the fly view's video.
        const QString framebuffer = QDir(fb.path()).filePath("Xvfb_screen0");
        bool shown = false;
        Screen screen;
        QElapsedTimer timer;
        timer.start();
        while (!shown && timer.elapsed() < 30000) {
            QTest::qWait(500);
            screen = Screen::read(framebuffer);
            const int area = screen.width * screen.height;
            // The pattern's yellow, cyan and magenta bars; nothing else on the screen has these colours.
            shown = area > 0 && screen.count(1, 1, 0) > area / 1000 && screen.count(0, 1, 1) > area / 1000 &&
                    screen.count(1, 0, 1) > area / 1000;
        }
        if (!shown) {
            QFile::remove(QDir::temp().filePath("FlyViewVideoProgramTest-screen.xwd"));
            QFile::copy(framebuffer, QDir::temp().filePath("FlyViewVideoProgramTest-screen.xwd"));
            const QStringList lines = skyloom.output().split('\n');
            qWarning().noquote() << lines.filter(QRegularExpression("Video|GStreamer|qml|QML|GL|video")).join('\n');
        }
        QVERIFY(shown);

        // The vehicle's camera takes a time lapse: the station takes a photo of the shown
        // video for each new photo the camera counts, in its photo folder.
        if (camera) {
            timer.restart();
            while (camera->commands(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS).isEmpty() && timer.elapsed() < 30000) {
                QTest::qWait(200);
            }
            QVERIFY2(!camera->commands(MAV_CMD_REQUEST_CAMERA_CAPTURE_STATUS).isEmpty(), qPrintable(skyloom.output().right(3000)));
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
                qWarning().noquote() << skyloom.output().split('\n').filter(QRegularExpression("hoto|Media|still")).join('\n');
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
        GstElement* client = gst_parse_launch(
            QString("rtspsrc location=rtsp://127.0.0.1:%1/live protocols=tcp ! rtph264depay ! h264parse ! appsink "
                    "name=out sync=false")
                .arg(rtspPort)
                .toUtf8()
                .constData(),
            nullptr);
        QVERIFY(client);
        gst_element_set_state(client, GST_STATE_PLAYING);
        GstElement* out = gst_bin_get_by_name(GST_BIN(client), "out");
        int samples = 0;
        timer.restart();
        while (samples < 10 && timer.elapsed() < 25000) {
            if (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out), 100 * GST_MSECOND)) {
                gst_sample_unref(sample);
                ++samples;
            }
        }
        gst_object_unref(out);
        gst_element_set_state(client, GST_STATE_NULL);
        gst_object_unref(client);
        if (samples < 10) {
            qWarning().noquote() << skyloom.output().split('\n').filter(QRegularExpression("roxy|RTSP|rtsp")).join('\n');
        }
        QVERIFY(samples >= 10);

        skyloom.signal(SIGTERM);
        skyloom.waitForFinished(20000);
        takeHomeBack(home);
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
};

int main(int argc, char* argv[])
{
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    FlyViewVideoProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FlyViewVideoProgramTest.moc"
