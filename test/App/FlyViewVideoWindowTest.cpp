// The fly view's video in the running program at an operator's 1280 × 800, against
// gst-launch senders on UDP 5600 of the loopback: a stream this station cannot show
// (x264enc's own High 4:4:4) is explained where the picture would be; the instrument
// panel's "Video Stream" page names the source the settings chose and follows the
// stream, and its Stop/Start button works; a stream it can show (I420) replaces the
// explanation by the picture. A gimbal camera in its tracking mode takes its target from a
// tap on the video. Pictures go to SKYLOOM_PICTURES_DIR.
//
// run-window-test.sh starts it as the test user on an X server of its own, in a network
// namespace of its own. GStreamer's plugin scan of the fresh home is held back for a few seconds
// (main()): the window and the fly view come without waiting for it, the video items after it.

#include "CameraTestSupport.h"
#include "CustomCameraControl.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "MultiVehicleManager.h"
#include "OrvApplication.h"
#include "OrvToolbox.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VideoSettings.h"
#include "Support/InsideApplication.h"
#include "Support/QuickItems.h"
#include "Support/WindowTestItems.h"
#include "Support/WindowPictures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

constexpr int kPort = 5600;

// The QML engine's binding loops while the fly view's video and its page are worked.
QStringList      g_bindingLoops;
QtMessageHandler g_previousHandler = nullptr;

void recordBindingLoops(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("Binding loop"))) {
        g_bindingLoops << message;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

// The test pattern as x264enc encodes it by default (High 4:4:4), or as 4:2:0 (I420).
QStringList senderArguments(bool yuv420)
{
    QStringList arguments { QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"),
                            QStringLiteral("!"), QStringLiteral("video/x-raw,width=640,height=360,framerate=15/1") };
    if (yuv420) {
        arguments << QStringLiteral("!") << QStringLiteral("videoconvert") << QStringLiteral("!")
                  << QStringLiteral("video/x-raw,format=I420");
    }
    arguments << QStringLiteral("!") << QStringLiteral("x264enc") << QStringLiteral("tune=zerolatency")
              << QStringLiteral("key-int-max=15") << QStringLiteral("!") << QStringLiteral("rtph264pay")
              << QStringLiteral("config-interval=1") << QStringLiteral("pt=96") << QStringLiteral("!")
              << QStringLiteral("udpsink") << QStringLiteral("host=127.0.0.1") << QStringLiteral("port=%1").arg(kPort);
    return arguments;
}

} // namespace

class FlyViewVideoWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void undecodableStreamIsExplained();
    void videoPageNamesTheSourceAndStops();
    void decodableStreamReplacesTheExplanation();
    void videoPageSaysWhenNoSourceIsSetUp();
    void tapOnTheVideoGivesTheTrackingTarget_data();
    void tapOnTheVideoGivesTheTrackingTarget();

private:
    QQuickItem* _item(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_window->contentItem(), name)); }
    QString _text(const QString& name) const
    {
        QQuickItem* item = _item(name);
        return item ? item->property("text").toString() : QString();
    }
    void _click(const QString& name);
    bool _startSender(bool yuv420);
    void _stopSender();
    void _picture(const QString& name);
    CustomCameraControl* _startGimbalCamera();

    QQuickWindow* _window = nullptr;
    VideoManager* _video = nullptr;
    QProcess      _sender;
    // The fly view's instrument panel is there while a vehicle is.
    std::unique_ptr<FakeVehicle>         _vehicle;
    std::unique_ptr<FakeParameterServer> _params;
    // The vehicle's gimbal camera (component 100), with its definition and values.
    std::unique_ptr<FakeCamera>             _camera;
    std::unique_ptr<FakeFtpServer>          _cameraFiles;
    std::unique_ptr<FakeParameterExtServer> _cameraValues;
};

void FlyViewVideoWindowTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) {
        QSKIP("gst-launch-1.0 is not installed");
    }
    g_previousHandler = qInstallMessageHandler(recordBindingLoops);
    VideoSettings* settings = orvApp()->toolbox()->settingsManager()->videoSettings();
    settings->udpPort()->setRawValue(kPort);
    settings->videoSource()->setRawValue(VideoSettings::videoSourceUDPH264);
    QVERIFY(orvApp()->initForNormalAppBoot());
    _window = orvApp()->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _video = orvApp()->toolbox()->videoManager();
    QVERIFY(_video);
    // The window came while GStreamer still scans its plugins (held back by main()'s
    // scanner): no picture items yet; they come when the scan ends.
    QVERIFY(!_video->videoLibraryReady());
    QVERIFY(!_item(QStringLiteral("eoVideo")));
    QTRY_VERIFY_WITH_TIMEOUT(_video->videoLibraryReady(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("eoVideo")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("noVideoNotice")), 15000);
    QCOMPARE(_text(QStringLiteral("noVideoNotice")), QStringLiteral("No video"));

    _vehicle = std::make_unique<FakeVehicle>(1, 1);
    _vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    _params = std::make_unique<FakeParameterServer>(_vehicle.get());
    _params->addParameter(1, QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
    _params->addParameter(1, QStringLiteral("RTL_DESCEND_ALT"), MAV_PARAM_TYPE_REAL32, 10.0f);
    _params->addParameter(1, QStringLiteral("RTL_RETURN_ALT"), MAV_PARAM_TYPE_REAL32, 30.0f);
    _params->addParameter(1, QStringLiteral("GF_MAX_VER_DIST"), MAV_PARAM_TYPE_REAL32, 0.0f);
    QVERIFY(_vehicle->addUdpTransport(14550) >= 0);
    _vehicle->startHeartbeats(100);
    QTRY_VERIFY_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
}

void FlyViewVideoWindowTest::cleanupTestCase()
{
    _stopSender();
    if (_camera) {
        _camera->stopHeartbeats();
    }
    _cameraValues.reset();
    _cameraFiles.reset();
    _camera.reset();
    if (_vehicle) {
        _vehicle->stopHeartbeats();
    }
    _params.reset();
    _vehicle.reset();
    if (g_previousHandler) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
    // The notices of various lengths laid out in one pass each.
    QVERIFY2(g_bindingLoops.isEmpty(), qPrintable(g_bindingLoops.join(QLatin1Char('\n'))));
}

void FlyViewVideoWindowTest::_click(const QString& name)
{
    acceptMessageDialogs();
    QQuickItem* item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = _item(name)) && item->isVisible() && item->isEnabled(), 10000);
    clickItem(_window, item);
}

bool FlyViewVideoWindowTest::_startSender(bool yuv420)
{
    _stopSender();
    _sender.setProcessChannelMode(QProcess::ForwardedChannels);
    _sender.start(QStringLiteral("gst-launch-1.0"), senderArguments(yuv420));
    return _sender.waitForStarted(5000);
}

void FlyViewVideoWindowTest::_stopSender()
{
    if (_sender.state() != QProcess::NotRunning) {
        _sender.terminate();
        if (!_sender.waitForFinished(5000)) {
            _sender.kill();
            _sender.waitForFinished(5000);
        }
    }
}

void FlyViewVideoWindowTest::_picture(const QString& name)
{
    acceptMessageDialogs();
    QTest::qWait(200);
    QVERIFY(!takePicture(_window->contentItem(), QStringLiteral("flyViewVideo_%1.png").arg(name)).isNull());
}

// A stream arrives that the station cannot show: where the picture would be, the
// operator reads why, not "Waiting for video" for ever.
void FlyViewVideoWindowTest::undecodableStreamIsExplained()
{
    QVERIFY(_startSender(false));
    QTRY_VERIFY_WITH_TIMEOUT(_video->streaming(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!_video->streamProblem().isEmpty(), 30000);
    const QString notice = _text(QStringLiteral("noVideoNotice"));
    QVERIFY2(_item(QStringLiteral("noVideoNotice"))->isVisible(), qPrintable(notice));
    QVERIFY2(notice.startsWith(QStringLiteral("No picture: ")), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("cannot be decoded")), qPrintable(notice));
    QVERIFY2(notice.contains(QStringLiteral("high-4:4:4")), qPrintable(notice));
    QVERIFY(!_video->decoding());
    _picture(QStringLiteral("undecodable"));
}

// The instrument panel's "Video Stream" page: the source the settings chose, the stream's
// state, and a button that stops the video and starts it again.
void FlyViewVideoWindowTest::videoPageNamesTheSourceAndStops()
{
    _click(QStringLiteral("instrumentPageButton_Video Stream"));
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("videoStreamPage")) && _item(QStringLiteral("videoStreamPage"))->isVisible(), 15000);
    QCOMPARE(_text(QStringLiteral("videoSourceValue")), VideoSettings::videoSourceUDPH264);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("videoStateValue")), QStringLiteral("Connected"), 15000);
    QVERIFY(_text(QStringLiteral("videoProblemValue")).contains(QStringLiteral("cannot be decoded")));
    _picture(QStringLiteral("videoPage"));

    QCOMPARE(_text(QStringLiteral("videoStartStopButton")), QStringLiteral("Stop video"));
    _click(QStringLiteral("videoStartStopButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!_video->streaming(), 10000);
    QTRY_COMPARE(_text(QStringLiteral("videoStateValue")), QStringLiteral("Not connected"));
    QTRY_COMPARE(_text(QStringLiteral("videoStartStopButton")), QStringLiteral("Start video"));
    // Stopped by the operator, it stays stopped: the restarts do not undo it.
    QTest::qWait(4000);
    QVERIFY(!_video->streaming());

    _click(QStringLiteral("videoStartStopButton"));
    QTRY_VERIFY_WITH_TIMEOUT(_video->streaming(), 20000);
    QTRY_COMPARE(_text(QStringLiteral("videoStartStopButton")), QStringLiteral("Stop video"));
}

// A stream the station can show: the picture comes, the explanation goes.
void FlyViewVideoWindowTest::decodableStreamReplacesTheExplanation()
{
    QVERIFY(_startSender(true));
    QTRY_VERIFY_WITH_TIMEOUT(_video->decoding(), 40000);
    QTRY_VERIFY_WITH_TIMEOUT(_video->streamProblem().isEmpty(), 5000);
    QTRY_VERIFY(!_item(QStringLiteral("noVideoNotice"))->isVisible());
    QCOMPARE(_text(QStringLiteral("videoStateValue")), QStringLiteral("Decoding"));
    QVERIFY(!_item(QStringLiteral("videoProblemValue"))->isVisible());
    _picture(QStringLiteral("decoding"));
    _stopSender();
}

// The source the settings name cannot be opened (RTSP without an address): the page says
// so, and offers no Start that would do nothing.
void FlyViewVideoWindowTest::videoPageSaysWhenNoSourceIsSetUp()
{
    VideoSettings* settings = orvApp()->toolbox()->settingsManager()->videoSettings();
    settings->rtspUrl()->setRawValue(QString());
    settings->videoSource()->setRawValue(VideoSettings::videoSourceRTSP);
    QTRY_VERIFY_WITH_TIMEOUT(!_video->streaming(), 15000);
    QTRY_COMPARE(_text(QStringLiteral("videoSourceValue")), VideoSettings::videoSourceRTSP);
    QTRY_VERIFY(_item(QStringLiteral("videoNotSetUpNotice"))->isVisible());
    QVERIFY(_text(QStringLiteral("videoNotSetUpNotice")).contains(QStringLiteral("No video source is set up")));
    QCOMPARE(_text(QStringLiteral("videoStartStopButton")), QStringLiteral("Start video"));
    QVERIFY(!_item(QStringLiteral("videoStartStopButton"))->isEnabled());
    _picture(QStringLiteral("notSetUp"));

    // A source that is set up takes the notice away and gives the button back.
    settings->videoSource()->setRawValue(VideoSettings::videoSourceUDPH264);
    QTRY_VERIFY(!_item(QStringLiteral("videoNotSetUpNotice"))->isVisible());
    QTRY_VERIFY(_item(QStringLiteral("videoStartStopButton"))->isEnabled());
}

// The vehicle's camera with the system modes of a gimbal camera (Stow, Pilot, Track, POI),
// in Stow; it becomes the vehicle's current camera once its definition and values are in.
CustomCameraControl* FlyViewVideoWindowTest::_startGimbalCamera()
{
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    if (!vehicle) {
        return nullptr;
    }
    const auto current = [vehicle]() {
        OrvCameraManager* manager = vehicle->cameraManager();
        return manager ? qobject_cast<CustomCameraControl*>(manager->currentCameraInstance()) : nullptr;
    };
    if (!_camera) {
        _camera = std::make_unique<FakeCamera>(_vehicle.get());
        _camera->setFlags(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_HAS_MODES | CAMERA_CAP_FLAGS_HAS_TRACKING_POINT);
        _cameraFiles = std::make_unique<FakeFtpServer>(_vehicle.get(), MAV_COMP_ID_CAMERA);
        _cameraValues = std::make_unique<FakeParameterExtServer>(_vehicle.get());
        QFile definition(QStringLiteral(SKYLOOM_CAMERA_DATA_DIR "/testcam.xml"));
        if (!definition.open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        _cameraFiles->addFile(QStringLiteral("videotapcam.xml"), gimbalCameraDefinition(definition.readAll(), 15, 0));
        _camera->setDefinitionUri("mavlinkftp://videotapcam.xml", 15);
        serveGimbalCameraValues(*_cameraValues, 0);
        _camera->startHeartbeats(200);
    }
    if (!QTest::qWaitFor([&current]() { return current() && current()->hasSystemModes() && current()->cameraSystemModeIndex() == 0; }, 30000)) {
        return nullptr;
    }
    return current();
}

void FlyViewVideoWindowTest::tapOnTheVideoGivesTheTrackingTarget_data()
{
    QTest::addColumn<QString>("mode");      // the mode button the operator chose
    QTest::addColumn<bool>("videoIsMain");
    QTest::addColumn<QPointF>("tap");       // in parts of the picture's width and height
    QTest::addColumn<bool>("tracked");

    QTest::newRow("tracking, a point left and up") << QStringLiteral("Track") << true << QPointF(0.45, 0.4) << true;
    QTest::newRow("tracking, a point right and down") << QStringLiteral("Track") << true << QPointF(0.6, 0.65) << true;
    QTest::newRow("a mode that takes no target") << QStringLiteral("Pilot") << true << QPointF(0.4, 0.5) << false;
    QTest::newRow("tracking, the video in the corner") << QStringLiteral("Track") << false << QPointF(0.5, 0.5) << false;
}

// The gimbal camera's tracking mode, chosen on its mode button, waits for the operator's
// tap on the video ("Tap screen to track" over it): the tap sends the camera the point to
// track, in parts of the picture's width and height, and asks for the tracking status.
// A mode that takes no target, or the video small in its corner under the map, leaves the
// tap to the view.
void FlyViewVideoWindowTest::tapOnTheVideoGivesTheTrackingTarget()
{
    QFETCH(QString, mode);
    QFETCH(bool, videoIsMain);
    QFETCH(QPointF, tap);
    QFETCH(bool, tracked);

    CustomCameraControl* camera = _startGimbalCamera();
    QVERIFY(camera);
    // The instrument page of the earlier functions would lie over the picture.
    acceptMessageDialogs();
    const auto pageShown = [this]() {
        QQuickItem* page = _item(QStringLiteral("videoStreamPage"));
        return page && page->isVisible();
    };
    if (pageShown()) {
        _click(QStringLiteral("instrumentPageButton_Video Stream"));
        QTRY_VERIFY(!pageShown());
    }

    QQuickItem* videoArea = _item(QStringLiteral("videoArea"));
    QVERIFY(videoArea);
    if (videoArea->property("isMain").toBool() != videoIsMain) {
        _click(QStringLiteral("swapViewButton"));
        QTRY_COMPARE(videoArea->property("isMain").toBool(), videoIsMain);
    }
    const QString buttonName = QStringLiteral("gimbalMode_") + mode;
    QQuickItem* button = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((button = _item(buttonName)) && button->isVisible(), 15000);
    if (!button->property("chosen").toBool()) {
        _click(buttonName);
    }
    QTRY_VERIFY(button->property("chosen").toBool());
    if (mode == QLatin1String("Track")) {
        QCOMPARE(camera->cameraStatusText(), QStringLiteral("Tap screen to track"));
        QTRY_COMPARE(_item(QStringLiteral("cameraStatusText"))->isVisible(), videoIsMain);
    }

    // The tap, at a pixel of the picture.
    QQuickItem* frame = _item(QStringLiteral("videoFrame"));
    QVERIFY(frame);
    const qreal border = frame->property("border").value<QObject*>()->property("width").toReal();
    const QSizeF picture(frame->width() - 2 * border, frame->height() - 2 * border);
    const QPointF pixel(std::round(picture.width() * tap.x()), std::round(picture.height() * tap.y()));
    const int tracksBefore = _camera->commands(MAV_CMD_CAMERA_TRACK_POINT).count();
    _picture(QStringLiteral("tap_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                                             .remove(QLatin1Char(','))));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, frame->mapToScene(pixel + QPointF(border, border)).toPoint());

    if (!tracked) {
        // Given the time an answer takes on this link, nothing went to the camera.
        QTest::qWait(1500);
        QCOMPARE(_camera->commands(MAV_CMD_CAMERA_TRACK_POINT).count(), tracksBefore);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands(MAV_CMD_CAMERA_TRACK_POINT).count(), tracksBefore + 1, 10000);
    const FakeVehicle::ReceivedCommand sent = _camera->commands(MAV_CMD_CAMERA_TRACK_POINT).last();
    QCOMPARE(int(sent.targetComponent), int(MAV_COMP_ID_CAMERA));
    QVERIFY2(std::abs(sent.param1 - pixel.x() / picture.width()) < 1e-3, qPrintable(QString::number(sent.param1)));
    QVERIFY2(std::abs(sent.param2 - pixel.y() / picture.height()) < 1e-3, qPrintable(QString::number(sent.param2)));
    QVERIFY(sent.param3 > 0 && sent.param3 < 1);
    // The camera is asked for its tracking status twice a second.
    QTRY_COMPARE_WITH_TIMEOUT(_camera->trackingIntervalUs(), 500000, 10000);
}

int main(int argc, char* argv[])
{
    // GStreamer's plugin scan, which a first start runs in the background, is held back by
    // a scanner that waits before it starts: the window must come without it.
    QTemporaryDir scannerDir;
    const QString scanner = scannerDir.filePath(QStringLiteral("gst-plugin-scanner"));
    QFile script(scanner);
    if (!script.open(QIODevice::WriteOnly)
        || script.write("#!/bin/sh\nsleep 8\nexec '" SKYLOOM_GST_PLUGIN_SCANNER "' \"$@\"\n") < 0) {
        return 1;
    }
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("GST_PLUGIN_SCANNER", QFile::encodeName(scanner));
    return runInsideApplication({ argv[0] }, [&]() {
        FlyViewVideoWindowTest test;
        return QTest::qExec(&test, argc, argv);
    });
}
#include "FlyViewVideoWindowTest.moc"
