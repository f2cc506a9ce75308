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
#include "AppSettings.h"
#include "CustomCameraControl.h"
#include "FakeControlService.h"
#include "MultiGCSManager.h"
#include "OrvCameraManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>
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
    void trackingControlsOnlyWithoutATrackMode_data();
    void trackingControlsOnlyWithoutATrackMode();
    void cameraTracksWhatTheVideoShows();
    void trackingAsksForATapOnlyOnAPicture_data();
    void trackingAsksForATapOnlyOnAPicture();
    void photoCountOfTheStation_data();
    void photoCountOfTheStation();
    void storageLineNamesEachStorage_data();
    void storageLineNamesEachStorage();
    void stationRecordingJoinsTheCameraRecording_data();
    void stationRecordingJoinsTheCameraRecording();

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
    // The vehicle's second camera (component 101): no definition, no system modes; it
    // tracks points and rectangles, takes photos and records video.
    OrvCameraControl* _startTrackingCamera();
    // The camera chosen in the camera panel's list, as the operator chooses it.
    void _chooseCamera(OrvCameraControl* camera);
    // The video as the main view, or small in its corner, the instrument page that would
    // lie over the picture closed.
    void _videoAsMain(bool main);
    // The tracking camera started and chosen on the camera panel, the video as the main
    // view or small in its corner; nullptr after a failed check.
    OrvCameraControl* _trackingCameraOnVideo(bool videoIsMain);
    // The I420 test pattern on the video's port, decoded.
    void _decodedVideo();
    OrvCameraControl* _current() const;

    QQuickWindow* _window = nullptr;
    VideoManager* _video = nullptr;
    QProcess      _sender;
    // The fly view's instrument panel is there while a vehicle is.
    std::unique_ptr<FakeVehicle>         _vehicle;
    int                                  _transport = -1;
    std::unique_ptr<FakeParameterServer> _params;
    // The vehicle's gimbal camera (component 100), with its definition and values.
    std::unique_ptr<FakeCamera>             _camera;
    std::unique_ptr<FakeFtpServer>          _cameraFiles;
    std::unique_ptr<FakeParameterExtServer> _cameraValues;
    std::unique_ptr<FakeCamera>             _trackingCamera;
    // A third camera (component 102) whose storages the camera names, or leaves unnamed.
    std::unique_ptr<FakeCamera>             _storageCamera;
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
    _transport = _vehicle->addUdpTransport(14550);
    QVERIFY(_transport >= 0);
    _vehicle->startHeartbeats(100);
    QTRY_VERIFY_WITH_TIMEOUT(orvApp()->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
}

void FlyViewVideoWindowTest::cleanupTestCase()
{
    _stopSender();
    if (_camera) {
        _camera->stopHeartbeats();
    }
    if (_trackingCamera) {
        _trackingCamera->stopHeartbeats();
    }
    if (_storageCamera) {
        _storageCamera->stopHeartbeats();
    }
    _storageCamera.reset();
    _trackingCamera.reset();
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
    _videoAsMain(videoIsMain);
    QVERIFY(!QTest::currentTestFailed());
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

OrvCameraControl* FlyViewVideoWindowTest::_current() const
{
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    OrvCameraManager* manager = vehicle ? vehicle->cameraManager() : nullptr;
    return manager ? manager->currentCameraInstance() : nullptr;
}

OrvCameraControl* FlyViewVideoWindowTest::_startTrackingCamera()
{
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    OrvCameraManager* manager = vehicle ? vehicle->cameraManager() : nullptr;
    if (!manager) {
        return nullptr;
    }
    if (!_trackingCamera) {
        _trackingCamera = std::make_unique<FakeCamera>(_vehicle.get(), MAV_COMP_ID_CAMERA2);
        _trackingCamera->setNames("Skyloom Test", "TrackCam");
        _trackingCamera->setFlags(CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_HAS_MODES
                                  | CAMERA_CAP_FLAGS_HAS_TRACKING_POINT | CAMERA_CAP_FLAGS_HAS_TRACKING_RECTANGLE);
        _trackingCamera->startHeartbeats(200);
    }
    OrvCameraControl* found = nullptr;
    const auto find = [&]() {
        for (int i = 0; i < manager->cameras()->count(); ++i) {
            auto* camera = qobject_cast<OrvCameraControl*>(manager->cameras()->get(i));
            if (camera && camera->compID() == MAV_COMP_ID_CAMERA2 && camera->modelName() == QLatin1String("TrackCam")) {
                found = camera;
                return true;
            }
        }
        return false;
    };
    return QTest::qWaitFor(find, 30000) ? found : nullptr;
}

void FlyViewVideoWindowTest::_chooseCamera(OrvCameraControl* camera)
{
    QVERIFY(camera);
    if (_current() == camera) {
        return;
    }
    QQuickItem* choice = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((choice = _item(QStringLiteral("cameraChoice"))) && choice->isVisible(), 15000);
    QTRY_VERIFY(choice->property("model").toStringList().contains(camera->modelName()));
    chooseInCombo(_window, choice, camera->modelName());
    QTRY_COMPARE_WITH_TIMEOUT(_current(), camera, 10000);
}

void FlyViewVideoWindowTest::_videoAsMain(bool main)
{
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
    if (videoArea->property("isMain").toBool() != main) {
        _click(QStringLiteral("swapViewButton"));
        QTRY_COMPARE(videoArea->property("isMain").toBool(), main);
    }
}

OrvCameraControl* FlyViewVideoWindowTest::_trackingCameraOnVideo(bool videoIsMain)
{
    OrvCameraControl* camera = _startTrackingCamera();
    [&] {
        QVERIFY(camera);
        _chooseCamera(camera);
        QVERIFY(!QTest::currentTestFailed());
        _videoAsMain(videoIsMain);
        QVERIFY(!QTest::currentTestFailed());
    }();
    return QTest::currentTestFailed() ? nullptr : camera;
}

void FlyViewVideoWindowTest::trackingControlsOnlyWithoutATrackMode_data()
{
    QTest::addColumn<bool>("gimbalCamera");
    QTest::addColumn<bool>("shown");
    // The gimbal camera tracks through its Track mode button; the other camera, which
    // tracks but has no modes, through the panel's own tracking button.
    QTest::newRow("gimbal camera with a Track mode") << true << false;
    QTest::newRow("camera that tracks without modes") << false << true;
}

// The camera panel's own tracking button is offered for a camera that tracks and has no
// Track mode of its own, and only for it.
void FlyViewVideoWindowTest::trackingControlsOnlyWithoutATrackMode()
{
    QFETCH(bool, gimbalCamera);
    QFETCH(bool, shown);

    OrvCameraControl* gimbal = _startGimbalCamera();
    QVERIFY(gimbal);
    OrvCameraControl* tracking = _startTrackingCamera();
    QVERIFY(tracking);
    OrvCameraControl* camera = gimbalCamera ? gimbal : tracking;
    QVERIFY(camera->hasTracking());
    _chooseCamera(camera);
    QVERIFY(!QTest::currentTestFailed());
    QQuickItem* controls = _item(QStringLiteral("trackingControls"));
    QVERIFY(controls);
    QTRY_COMPARE(controls->isVisible(), shown);
    if (gimbalCamera) {
        // Its mode buttons, with Track among them, are there instead.
        QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("gimbalMode_Track")) && _item(QStringLiteral("gimbalMode_Track"))->isVisible(), 15000);
    } else {
        QTRY_VERIFY(!_item(QStringLiteral("gimbalMode_Track")) || !_item(QStringLiteral("gimbalMode_Track"))->isVisible());
    }
    _picture(QStringLiteral("trackingControls_%1").arg(gimbalCamera ? QStringLiteral("gimbal") : QStringLiteral("plain")));
}

// The camera without modes tracks from its panel's button: switched on, a tap on the main
// video sends the point, a rectangle dragged over it the rectangle; what the camera then
// reports tracking is drawn over the picture, and so are the objects its detector
// reports; switched off, the track is stopped and nothing tracked is drawn.
void FlyViewVideoWindowTest::cameraTracksWhatTheVideoShows()
{
    _decodedVideo();
    QVERIFY(!QTest::currentTestFailed());
    OrvCameraControl* camera = _trackingCameraOnVideo(true);
    QVERIFY(camera);
    QVERIFY(!camera->trackingEnabled());
    _click(QStringLiteral("trackingToggle"));
    QVERIFY(!QTest::currentTestFailed());
    QTRY_VERIFY(camera->trackingEnabled());
    QTRY_COMPARE(_text(QStringLiteral("trackingState")), QStringLiteral("Tap the target on the video"));

    QQuickItem* area = nullptr;
    QTRY_VERIFY((area = _item(QStringLiteral("cameraTargetTapArea"))) && area->isVisible());
    const auto at = [area](double x, double y) { return area->mapToScene(QPointF(area->width() * x, area->height() * y)); };
    const auto part = [area](const QPointF& scene) {
        const QPointF local = area->mapFromScene(scene);
        return QPointF(local.x() / area->width(), local.y() / area->height());
    };

    // A tap: the point, in parts of the picture's width and height.
    const QPoint tap = at(0.3, 0.35).toPoint();
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, tap);
    QTRY_COMPARE_WITH_TIMEOUT(_trackingCamera->commands(MAV_CMD_CAMERA_TRACK_POINT).count(), 1, 10000);
    const FakeVehicle::ReceivedCommand point = _trackingCamera->commands(MAV_CMD_CAMERA_TRACK_POINT).last();
    QCOMPARE(int(point.targetComponent), int(MAV_COMP_ID_CAMERA2));
    QVERIFY2(std::abs(point.param1 - part(tap).x()) < 1e-3 && std::abs(point.param2 - part(tap).y()) < 1e-3,
             qPrintable(QStringLiteral("%1,%2").arg(point.param1).arg(point.param2)));

    // The camera, asked for its tracking status, reports the rectangle 0.4..0.6 it tracks:
    // it is drawn there over the picture.
    QQuickItem* tracked = _item(QStringLiteral("trackedRectangle"));
    QVERIFY(tracked);
    QTRY_VERIFY_WITH_TIMEOUT(tracked->isVisible(), 10000);
    QTRY_COMPARE(_text(QStringLiteral("trackingState")), QStringLiteral("Tracking"));
    const QRectF drawn = tracked->mapRectToScene(QRectF(0, 0, tracked->width(), tracked->height()));
    const QRectF expected(at(0.4, 0.4), at(0.6, 0.6));
    QVERIFY2(std::abs(drawn.left() - expected.left()) < 1.5 && std::abs(drawn.top() - expected.top()) < 1.5
                 && std::abs(drawn.right() - expected.right()) < 1.5 && std::abs(drawn.bottom() - expected.bottom()) < 1.5,
             qPrintable(QStringLiteral("drawn %1,%2 %3x%4, reported %5,%6 %7x%8").arg(drawn.x()).arg(drawn.y()).arg(drawn.width())
                            .arg(drawn.height()).arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height())));

    // A detected object, reported for a frame a little ahead of this clock so that it is
    // still there when looked at: its box, from a tenth to three tenths of the width.
    const quint64 ahead = (quint64(QDateTime::currentMSecsSinceEpoch()) + 10000) * 1000;
    _trackingCamera->sendTrackerDetection(ahead, 42, 1000, 2000, 3000, 5000);
    QQuickItem* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = _item(QStringLiteral("trackerDetection0"))) && box->isVisible(), 10000);
    QCOMPARE(box->property("objectId").toInt(), 42);
    const QRectF boxDrawn = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    const QRectF boxExpected(at(0.1, 0.2), at(0.3, 0.5));
    QVERIFY2(std::abs(boxDrawn.left() - boxExpected.left()) < 1.5 && std::abs(boxDrawn.top() - boxExpected.top()) < 1.5
                 && std::abs(boxDrawn.right() - boxExpected.right()) < 1.5 && std::abs(boxDrawn.bottom() - boxExpected.bottom()) < 1.5,
             qPrintable(QStringLiteral("box %1,%2 %3x%4").arg(boxDrawn.x()).arg(boxDrawn.y()).arg(boxDrawn.width()).arg(boxDrawn.height())));
    _picture(QStringLiteral("tracking_drawn"));

    // A rectangle dragged from one corner to the other, in steps.
    const QPointF from = at(0.55, 0.62);
    const QPointF to = at(0.8, 0.9);
    QTest::mousePress(_window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int i = 1; i <= 10; ++i) {
        QTest::mouseMove(_window, (from + (to - from) * i / 10.0).toPoint(), 10);
    }
    QTRY_VERIFY(_item(QStringLiteral("cameraTrackingBand"))->isVisible());
    QTest::mouseRelease(_window, Qt::LeftButton, Qt::NoModifier, to.toPoint(), 10);
    QTRY_COMPARE_WITH_TIMEOUT(_trackingCamera->commands(MAV_CMD_CAMERA_TRACK_RECTANGLE).count(), 1, 10000);
    const FakeVehicle::ReceivedCommand rectangle = _trackingCamera->commands(MAV_CMD_CAMERA_TRACK_RECTANGLE).last();
    const QPointF topLeft = part(from.toPoint());
    const QPointF bottomRight = part(to.toPoint());
    QVERIFY2(std::abs(rectangle.param1 - topLeft.x()) < 1e-3 && std::abs(rectangle.param2 - topLeft.y()) < 1e-3
                 && std::abs(rectangle.param3 - bottomRight.x()) < 1e-3 && std::abs(rectangle.param4 - bottomRight.y()) < 1e-3,
             qPrintable(QStringLiteral("%1,%2 %3,%4").arg(rectangle.param1).arg(rectangle.param2).arg(rectangle.param3).arg(rectangle.param4)));
    // A drag is no tap: no second point went out.
    QCOMPARE(_trackingCamera->commands(MAV_CMD_CAMERA_TRACK_POINT).count(), 1);
    QVERIFY(!_item(QStringLiteral("cameraTrackingBand"))->isVisible());

    // Switched off: the track stops and nothing tracked is drawn.
    const int stopsBefore = _trackingCamera->commands(MAV_CMD_CAMERA_STOP_TRACKING).count();
    _click(QStringLiteral("trackingToggle"));
    QVERIFY(!QTest::currentTestFailed());
    QTRY_VERIFY(!camera->trackingEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(_trackingCamera->commands(MAV_CMD_CAMERA_STOP_TRACKING).count(), stopsBefore + 1, 10000);
    QTRY_VERIFY(!tracked->isVisible());
    QVERIFY(!area->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(_trackingCamera->trackingIntervalUs(), -1, 10000);
}

void FlyViewVideoWindowTest::_decodedVideo()
{
    if (_sender.state() == QProcess::NotRunning) {
        QVERIFY(_startSender(true));
    }
    QTRY_VERIFY_WITH_TIMEOUT(_video->decoding(), 40000);
    // The fly view hears of it a moment later (the receiver tells from its own thread).
    QQuickItem* videoArea = _item(QStringLiteral("videoArea"));
    QVERIFY(videoArea);
    QTRY_VERIFY_WITH_TIMEOUT(videoArea->property("decoding").toBool(), 10000);
}

void FlyViewVideoWindowTest::trackingAsksForATapOnlyOnAPicture_data()
{
    QTest::addColumn<bool>("picture");     // the video decodes
    QTest::addColumn<bool>("videoIsMain");
    QTest::addColumn<QString>("state");    // what the panel says once Track is pressed
    // No picture to tap: Track is not offered, and the panel says why.
    QTest::newRow("no picture") << false << true << QStringLiteral("Tracking needs the video: no picture is shown");
    // A picture small in its corner takes no tap: the panel says where to tap.
    QTest::newRow("picture in the corner") << true << false << QStringLiteral("Show the video as the main view and tap the target");
    QTest::newRow("picture as the main view") << true << true << QStringLiteral("Tap the target on the video");
}

// The camera that tracks by itself is asked for a tap on the video only where there is a
// picture to tap: with none, its Track button is not offered and the panel says that
// tracking needs the video; with the picture in the corner, where a tap goes to the map,
// it says to show the video as the main view first.
void FlyViewVideoWindowTest::trackingAsksForATapOnlyOnAPicture()
{
    QFETCH(bool, picture);
    QFETCH(bool, videoIsMain);
    QFETCH(QString, state);

    if (picture) {
        _decodedVideo();
    } else {
        _stopSender();
        QTRY_VERIFY_WITH_TIMEOUT(!_video->decoding(), 20000);
    }
    QVERIFY(!QTest::currentTestFailed());
    OrvCameraControl* camera = _trackingCameraOnVideo(videoIsMain);
    QVERIFY(camera);
    // Tracking off, and the camera tracking nothing (an earlier track of it is over).
    camera->setTrackingEnabled(false);
    _trackingCamera->sendTrackingImageStatus(0, 0, 0, 0, 0, 0);
    QTRY_VERIFY(!camera->trackingImageStatus());
    QQuickItem* toggle = _item(QStringLiteral("trackingToggle"));
    QVERIFY(toggle);
    QTRY_VERIFY(toggle->isVisible());
    if (!picture) {
        QTRY_VERIFY(!toggle->isEnabled());
        // A press on it does nothing.
        clickItem(_window, toggle);
        QTest::qWait(500);
        QVERIFY(!camera->trackingEnabled());
    } else {
        _click(QStringLiteral("trackingToggle"));
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY(camera->trackingEnabled());
    }
    QTRY_COMPARE(_text(QStringLiteral("trackingState")), state);
    _picture(QStringLiteral("trackingState_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    if (camera->trackingEnabled()) {
        _click(QStringLiteral("trackingToggle"));
        QTRY_VERIFY(!camera->trackingEnabled());
    }
}

void FlyViewVideoWindowTest::photoCountOfTheStation_data()
{
    QTest::addColumn<bool>("storeOnGcs");
    QTest::newRow("photos kept on the station") << true;
    QTest::newRow("photos kept on the camera") << false;
}

// The camera panel shows how many photos the station's photo folder holds: as a counter of
// five digits while photos are kept on the station (a photo then also goes to that folder,
// and the count follows it), as the plain number otherwise.
void FlyViewVideoWindowTest::photoCountOfTheStation()
{
    QFETCH(bool, storeOnGcs);

    SettingsManager* settings = orvApp()->toolbox()->settingsManager();
    settings->videoSettings()->storeOnGCS()->setRawValue(storeOnGcs);
    auto keptOnCamera = qScopeGuard([settings]() { settings->videoSettings()->storeOnGCS()->setRawValue(false); });
    _decodedVideo();
    QVERIFY(!QTest::currentTestFailed());
    OrvCameraControl* camera = _trackingCameraOnVideo(true);
    QVERIFY(camera);

    const QDir folder(settings->appSettings()->gcsPhotoSavePath());
    const auto files = [folder]() { return folder.entryList(QDir::Files).count(); };
    const auto shown = [](int count, bool padded) { return padded ? QStringLiteral("%1").arg(count, 5, 10, QLatin1Char('0'))
                                                                  : QString::number(count); };
    const int before = files();
    QTRY_COMPARE(_text(QStringLiteral("photoCount")), shown(before, storeOnGcs));
    // The figure says whose count it is: the station's, not the camera's (which counts
    // the photos it took itself).
    QQuickItem* caption = _item(QStringLiteral("photoCountCaption"));
    QQuickItem* count = _item(QStringLiteral("photoCount"));
    QVERIFY(caption && count);
    QVERIFY(caption->isVisible());
    QCOMPARE(_text(QStringLiteral("photoCountCaption")), QStringLiteral("Photos on this station:"));
    const QRectF captionAt = caption->mapRectToScene(QRectF(0, 0, caption->width(), caption->height()));
    const QRectF countAt = count->mapRectToScene(QRectF(0, 0, count->width(), count->height()));
    QVERIFY2(captionAt.right() <= countAt.left() && std::abs(captionAt.center().y() - countAt.center().y()) < 2,
             qPrintable(QStringLiteral("caption %1,%2 count %3,%4").arg(captionAt.right()).arg(captionAt.center().y())
                            .arg(countAt.left()).arg(countAt.center().y())));

    const int cameraPhotos = _trackingCamera->imageCount();
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("shutter")), QStringLiteral("Take photo"), 10000);
    _click(QStringLiteral("shutter"));
    QVERIFY(!QTest::currentTestFailed());
    QTRY_COMPARE_WITH_TIMEOUT(_trackingCamera->imageCount(), cameraPhotos + 1, 10000);
    if (storeOnGcs) {
        QTRY_COMPARE_WITH_TIMEOUT(files(), before + 1, 15000);
    } else {
        // The camera's photo is in; the station's folder had no photo to take.
        QTest::qWait(1500);
        QCOMPARE(files(), before);
    }
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("photoCount")), shown(files(), storeOnGcs), 10000);
    _picture(QStringLiteral("photoCount_%1").arg(storeOnGcs ? QStringLiteral("station") : QStringLiteral("camera")));
}

void FlyViewVideoWindowTest::storageLineNamesEachStorage_data()
{
    QTest::addColumn<int>("index");        // the storage's place in the camera's report
    QTest::addColumn<QString>("line");
    QTest::newRow("named by the camera") << 0 << QStringLiteral("Card A: 15.00 GB free");
    QTest::newRow("unnamed SD card") << 1 << QStringLiteral("SD card: 15.00 GB free");
    QTest::newRow("unnamed USB stick") << 2 << QStringLiteral("USB stick: 15.00 GB free");
    QTest::newRow("unnamed microSD card, not formatted") << 3 << QStringLiteral("microSD card: not ready");
    QTest::newRow("unnamed, of no known kind") << 4 << QStringLiteral("Storage 5: 15.00 GB free");
}

// Each storage the camera reports has a line of its own in the camera panel, under the
// name the camera gives it, or the name of its kind where the camera gives none: never a
// line that begins with a bare colon.
void FlyViewVideoWindowTest::storageLineNamesEachStorage()
{
    QFETCH(int, index);
    QFETCH(QString, line);
    if (!_storageCamera) {
        _storageCamera = std::make_unique<FakeCamera>(_vehicle.get(), MAV_COMP_ID_CAMERA3);
        _storageCamera->setNames("Skyloom Test", "StoreCam");
        _storageCamera->setFlags(CAMERA_CAP_FLAGS_CAPTURE_IMAGE);
        const struct { uint8_t id; const char* name; uint8_t type; uint8_t status; } storages[] = {
            { 1, "Card A", STORAGE_TYPE_SD, STORAGE_STATUS_READY },
            { 2, "", STORAGE_TYPE_SD, STORAGE_STATUS_READY },
            { 3, "", STORAGE_TYPE_USB_STICK, STORAGE_STATUS_READY },
            { 4, "", STORAGE_TYPE_MICROSD, STORAGE_STATUS_UNFORMATTED },
            { 5, "", STORAGE_TYPE_UNKNOWN, STORAGE_STATUS_READY },
        };
        QList<FakeCamera::Storage> list;
        for (const auto& storage : storages) {
            FakeCamera::Storage s;
            s.id = storage.id;
            s.name = storage.name;
            s.type = storage.type;
            s.status = storage.status;
            list << s;
        }
        _storageCamera->setStorages(list);
        _storageCamera->startHeartbeats(200);
    }
    Vehicle* vehicle = orvApp()->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle && vehicle->cameraManager());
    OrvCameraControl* camera = nullptr;
    QVERIFY(QTest::qWaitFor([&]() {
        OrvCameraManager* manager = vehicle->cameraManager();
        for (int i = 0; i < manager->cameras()->count(); ++i) {
            auto* candidate = qobject_cast<OrvCameraControl*>(manager->cameras()->get(i));
            if (candidate && candidate->compID() == MAV_COMP_ID_CAMERA3 && candidate->storages()->count() == 5) {
                camera = candidate;
                return true;
            }
        }
        return false;
    }, 30000));
    _chooseCamera(camera);
    QVERIFY(!QTest::currentTestFailed());
    const QString name = QStringLiteral("storage%1").arg(index);
    QTRY_VERIFY_WITH_TIMEOUT(_item(name) && _item(name)->isVisible(), 10000);
    QTRY_COMPARE(_text(name), line);
    if (index == 4) {
        _picture(QStringLiteral("storages"));
    }
}

void FlyViewVideoWindowTest::stationRecordingJoinsTheCameraRecording_data()
{
    // What happens while the camera records: this station becomes the pilot ("pilot"),
    // or the video is lost and decodes again ("video").
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("storeOnGcs");
    QTest::addColumn<bool>("joins");

    QTest::newRow("becomes the pilot, media kept on the station") << "pilot" << true << true;
    QTest::newRow("video back, media kept on the station") << "video" << true << true;
    QTest::newRow("becomes the pilot, media kept on the camera") << "pilot" << false << false;
    QTest::newRow("video back, media kept on the camera") << "video" << false << false;
}

// While the camera records and media are kept on the station, the station adds a
// recording of its own: when it becomes the pilot, and when the video decodes again after
// it was lost. Media kept on the camera only: the station records nothing.
void FlyViewVideoWindowTest::stationRecordingJoinsTheCameraRecording()
{
    QFETCH(QString, event);
    QFETCH(bool, storeOnGcs);
    QFETCH(bool, joins);

    SettingsManager* settings = orvApp()->toolbox()->settingsManager();
    settings->videoSettings()->storeOnGCS()->setRawValue(storeOnGcs);
    auto keptOnCamera = qScopeGuard([settings]() { settings->videoSettings()->storeOnGCS()->setRawValue(false); });
    _decodedVideo();
    QVERIFY(!QTest::currentTestFailed());
    OrvCameraControl* camera = _trackingCameraOnVideo(false);
    QVERIFY(camera);

    // The camera records, started from its panel; the station does not.
    if (camera->cameraMode() != OrvCameraControl::CAM_MODE_VIDEO) {
        _click(QStringLiteral("videoMode"));
        QVERIFY(!QTest::currentTestFailed());
        QTRY_COMPARE_WITH_TIMEOUT(camera->cameraMode(), OrvCameraControl::CAM_MODE_VIDEO, 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("shutter")), QStringLiteral("Start recording"), 10000);
    _click(QStringLiteral("shutter"));
    QVERIFY(!QTest::currentTestFailed());
    QTRY_VERIFY_WITH_TIMEOUT(_trackingCamera->recording(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(camera->videoStatus(), OrvCameraControl::VIDEO_CAPTURE_STATUS_RUNNING, 15000);
    QVERIFY(!_video->recording());
    // Both recordings stopped again, as the operator stops them.
    auto stopped = qScopeGuard([this, camera]() {
        if (_video->recording()) {
            _click(QStringLiteral("recordButton"));
            QTRY_VERIFY_WITH_TIMEOUT(!_video->recording(), 10000);
        }
        if (camera->videoStatus() == OrvCameraControl::VIDEO_CAPTURE_STATUS_RUNNING) {
            _click(QStringLiteral("shutter"));
            QTRY_VERIFY_WITH_TIMEOUT(!_trackingCamera->recording(), 10000);
        }
    });

    MultiGCSManager* stations = orvApp()->toolbox()->multiGCSManager();
    FakeControlService service(*_vehicle);
    if (event == QLatin1String("pilot")) {
        // Another station holds control, then hands it to this one.
        service.addStation(_transport, 255);
        service.setController(254);
        service.startReports(200);
        QTRY_VERIFY_WITH_TIMEOUT(!stations->isController(), 10000);
        QVERIFY(!_video->recording());
        service.setController(255);
        QTRY_VERIFY_WITH_TIMEOUT(stations->isController(), 10000);
    } else {
        _stopSender();
        QTRY_VERIFY_WITH_TIMEOUT(!_video->decoding(), 20000);
        QVERIFY(!_video->recording());
        QVERIFY(_startSender(true));
        QTRY_VERIFY_WITH_TIMEOUT(_video->decoding(), 40000);
    }
    if (joins) {
        QTRY_VERIFY_WITH_TIMEOUT(_video->recording(), 15000);
        QVERIFY(!_video->recordingFiles().isEmpty());
        const QString file = _video->recordingFiles().first();
        QVERIFY2(file.startsWith(settings->appSettings()->videoSavePath()), qPrintable(file));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 15000);
        _picture(QStringLiteral("stationRecording_%1").arg(event));
    } else {
        // Given the time the recording takes to start when it does, none started.
        QTest::qWait(2000);
        QVERIFY(!_video->recording());
    }
    service.stopReports();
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
