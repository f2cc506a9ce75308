#include "ScreensTestSupport.h"
#include "ArMarkerController.h"
#include "VehicleScreen.h"

#include <cmath>
#include <functional>

#include <QImageReader>
#include <QQmlContext>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include "Camera/CameraTestSupport.h"

#include "AppSettings.h"
#include "CustomFirmwarePlugin.h"
#include "FakeCamera.h"
#include "FakeFtpServer.h"
#include "FakeParameterExtServer.h"
#include "FakeParameterServer.h"
#include "CustomCameraControl.h"
#include "Laser.h"
#include "ParameterExtManager.h"

// The fly view's camera panel (also the "Camera" instrument page) with the mouse, against
// the fake vehicle's camera over UDP: the camera with the settings its definition offers,
// photo and video, zoom, storage, the laser behind its confirmation and the choice among
// two cameras, and the gimbal camera's mode buttons; its pictures are read back from the files they were saved to.
// The "Ready" value of a QML Image's status.
static constexpr int kImageReady = 1;

class CameraPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void panelWorksTheCamera();
    void laserNeedsConfirmation_data();
    void laserNeedsConfirmation();
    void gimbalPanelShowsLaserState();
    void choiceAmongCameras();
    void camerasInStableOrder_data();
    void camerasInStableOrder();
    void instrumentPageShowsTheCamera();
    void gimbalModeButtons();
    void noModeButtonsWithoutSystemModes();
    void neutralModeRowLeftToTheButtons();

private:
    // Makes the fake camera a gimbal camera (call before it starts).
    void _serveGimbalCamera();
    CustomCameraControl* _startGimbalCamera(const QUrl& screen);
    // The drawn fill of a gimbal-mode button: its colour (#rrggbb) and how opaque it is
    // (0 to 1, two decimals).
    static QPair<QString, qreal> _fill(QQuickItem* button);
    OrvCameraControl* _startCamera(const QUrl& screen, const std::function<void()>& beforeCamera = {});
    static OrvCameraControl* _cameraOf(OrvCameraManager* manager, int componentId);
    QStringList _choiceTexts() const;
    QImage _picture(const QString& name);
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }
    // The choice of the setting's row, when the setting has choices.
    QQuickItem* _settingChoice(const QString& setting) const
    {
        QQuickItem* row = _named(QStringLiteral("setting_") + setting);
        for (QQuickItem* child : row ? row->childItems() : QList<QQuickItem*>()) {
            if (child->inherits("QQuickComboBox") && child->isVisible()) {
                return child;
            }
        }
        return nullptr;
    }
    QString _text(const QString& name) const
    {
        QQuickItem* item = _named(name);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }

    ScreensEnvironment*                     _env = nullptr;
    QTemporaryDir                           _save;
    std::unique_ptr<SettingsManager>        _settings;
    VehicleScreen                           _screen;
    std::unique_ptr<FakeVehicle>            _fake;
    std::unique_ptr<FakeCamera>             _camera;
    std::unique_ptr<FakeCamera>             _otherCamera;
    std::unique_ptr<FakeFtpServer>          _ftp;
    std::unique_ptr<FakeParameterExtServer> _paramExt;
    // The vehicle's own parameters and a file server where its registry would be: the
    // connect sequence runs through and loads the registry, which the camera's file
    // transfers wait for.
    std::unique_ptr<FakeParameterServer>    _vehicleParams;
    std::unique_ptr<FakeFtpServer>          _registryFtp;
    std::unique_ptr<QQuickWindow>           _window;
    Vehicle*                                _vehicle = nullptr;
};

void CameraPanelTest::initTestCase()
{
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _env = new ScreensEnvironment(QStringLiteral("CameraPanelTest"));
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void CameraPanelTest::cleanupTestCase()
{
    delete _env;
}

void CameraPanelTest::init()
{
    // The camera's photo log and cached definitions go to the test's own folders.
    QSettings().clear();
    _settings = std::make_unique<SettingsManager>(nullptr, nullptr);
    _settings->setToolbox(nullptr);
    _settings->appSettings()->savePath()->setRawValue(_save.path());
}

void CameraPanelTest::cleanup()
{
    if (_camera) {
        _camera->stopHeartbeats();
    }
    if (_otherCamera) {
        _otherCamera->stopHeartbeats();
    }
    if (_fake) {
        _fake->stopHeartbeats();
    }
    _vehicle = nullptr;
    QCOMPARE(_screen.closeWindow(_window), QStringList());
    _ftp.reset();
    _paramExt.reset();
    _registryFtp.reset();
    _vehicleParams.reset();
    _camera.reset();
    _otherCamera.reset();
    _fake.reset();
    _settings.reset();
}

QImage CameraPanelTest::_picture(const QString& name)
{
    return savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name);
}

// The screen in a window beside a vehicle whose camera (component 100) serves the test
// camera's definition over MAVLink FTP and its values over PARAM_EXT; returns the camera
// once its definition and values are in. beforeCamera runs just before that camera
// starts to send.
OrvCameraControl* CameraPanelTest::_startCamera(const QUrl& screen, const std::function<void()>& beforeCamera)
{
    _screen.openFixture();
    _screen.fixture->host.appSettingsValue = _settings->appSettings();
    _fake = std::make_unique<FakeVehicle>(7, 1);
    _camera = std::make_unique<FakeCamera>(_fake.get());
    _ftp = std::make_unique<FakeFtpServer>(_fake.get(), MAV_COMP_ID_CAMERA);
    _paramExt = std::make_unique<FakeParameterExtServer>(_fake.get());
    _vehicleParams = std::make_unique<FakeParameterServer>(_fake.get());
    _vehicleParams->addGeneratedParameters(1, 5);
    _registryFtp = std::make_unique<FakeFtpServer>(_fake.get(), 60);
    // The fake keeps one handler per message id: each file server takes the requests for
    // its own component.
    _fake->setMessageHandler(MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL, [this](int transport, const mavlink_message_t& message) {
        for (FakeFtpServer* server : { _ftp.get(), _registryFtp.get() }) {
            if (server) {
                server->handle(transport, message);
            }
        }
    });
    QFile definition(QStringLiteral(SKYLOOM_CAMERA_DATA_DIR "/testcam.xml"));
    if (!definition.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    _ftp->addFile(QStringLiteral("testcam.xml"), definition.readAll());
    _camera->setDefinitionUri("mavlinkftp://testcam.xml", 12);
    serveTestCameraValues(*_paramExt);
    // As a real camera, it changes its mode when its CAM_MODE parameter is written.
    connect(_fake.get(), &FakeVehicle::messageReceived, _camera.get(), [this](int, const mavlink_message_t& message) {
        if (message.msgid != MAVLINK_MSG_ID_PARAM_EXT_SET) {
            return;
        }
        mavlink_param_ext_set_t set;
        mavlink_msg_param_ext_set_decode(&message, &set);
        if (qstrncmp(set.param_id, "CAM_MODE", sizeof(set.param_id)) == 0) {
            uint32_t mode = 0;
            memcpy(&mode, set.param_value, sizeof(mode));
            _camera->setMode(static_cast<uint8_t>(mode));
        }
    });
    if (!_screen.fixture->connectVehicle(*_fake, QStringLiteral("camera"))) {
        return nullptr;
    }
    _fake->startHeartbeats(200);
    _vehicle = _screen.fixture->waitForVehicle(7);
    if (!_vehicle) {
        return nullptr;
    }
    const QString error = _screen.create(screen);
    if (!error.isEmpty()) {
        qWarning() << error;
        return nullptr;
    }
    if (screen.path().contains(QStringLiteral("FlyView"))) {
        _screen.item->setProperty("vehicle", QVariant::fromValue(_vehicle));
    }
    _window = std::make_unique<QQuickWindow>();
    _window->resize(480, 640);
    OrvPalette palette;
    _window->setColor(palette.property("window").value<QColor>());
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    item->setParentItem(_window->contentItem());
    item->setPosition(QPointF(8, 8));
    _window->show();
    if (!QTest::qWaitForWindowExposed(_window.get())) {
        return nullptr;
    }
    if (beforeCamera) {
        beforeCamera();
    }
    _camera->startHeartbeats(200);
    OrvCameraManager* manager = _vehicle->cameraManager();
    WAIT_UNTIL(_cameraOf(manager, MAV_COMP_ID_CAMERA) && testCameraDefinitionLoaded(_vehicle, _cameraOf(manager, MAV_COMP_ID_CAMERA)), 15000);
    OrvCameraControl* camera = _cameraOf(manager, MAV_COMP_ID_CAMERA);
    return camera && testCameraDefinitionLoaded(_vehicle, camera) ? camera : nullptr;
}

OrvCameraControl* CameraPanelTest::_cameraOf(OrvCameraManager* manager, int componentId)
{
    for (int i = 0; i < manager->cameras()->count(); i++) {
        auto* camera = qobject_cast<OrvCameraControl*>(manager->cameras()->get(i));
        if (camera && camera->compID() == componentId) {
            return camera;
        }
    }
    return nullptr;
}

// The rows of the camera choice, top to bottom.
QStringList CameraPanelTest::_choiceTexts() const
{
    QStringList texts;
    QQuickItem* choice = _named(QStringLiteral("cameraChoice"));
    for (int row = 0; choice && row < choice->property("count").toInt(); row++) {
        QString text;
        QMetaObject::invokeMethod(choice, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, row));
        texts.append(text);
    }
    return texts;
}

void CameraPanelTest::panelWorksTheCamera()
{
    OrvCameraControl* camera = _startCamera(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyViewCameraPanel.qml")));
    QVERIFY(camera);

    // The camera as its definition names it, its storage, and the photo-mode settings.
    QTRY_COMPARE(_text(QStringLiteral("cameraName")), QStringLiteral("Skyloom Test 4K"));
    QVERIFY(!_named(QStringLiteral("noCameraText"))->isVisible());
    QVERIFY(!_named(QStringLiteral("cameraChoice"))->isVisible());
    QTRY_VERIFY(_text(QStringLiteral("storage0")).startsWith(QStringLiteral("SD card: ")));
    QVERIFY2(_text(QStringLiteral("storage0")).endsWith(QStringLiteral(" free")), qPrintable(_text(QStringLiteral("storage0"))));
    QTRY_COMPARE(_text(QStringLiteral("captureStatus")), QStringLiteral("Ready"));
    QVERIFY(_named(QStringLiteral("photoMode"))->property("checked").toBool());
    QCOMPARE(_text(QStringLiteral("shutter")), QStringLiteral("Take photo"));
    for (const char* name : { "CAM_EXPMODE", "CAM_EV", "CAM_PHOTOQUAL" }) {
        QVERIFY2(_named(QStringLiteral("setting_") + QLatin1String(name)), name);
    }
    // Automatic exposure hides ISO; photo mode hides the video resolution.
    QVERIFY(!_named(QStringLiteral("setting_CAM_ISO")));
    QVERIFY(!_named(QStringLiteral("setting_CAM_VIDRES")));
    _picture(QStringLiteral("camera-panel-photo"));

    // Manual exposure chosen in the panel: written to the camera, ISO appears.
    QQuickItem* exposureChoice = _settingChoice(QStringLiteral("CAM_EXPMODE"));
    QVERIFY(exposureChoice);
    QCOMPARE(exposureChoice->property("currentText").toString(), QStringLiteral("Auto"));
    clickItem(_window.get(), exposureChoice);
    QTest::keyClick(_window.get(), Qt::Key_Down);
    QTest::keyClick(_window.get(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(_paramExt->setCount(QStringLiteral("CAM_EXPMODE")), 1, 5000);
    // The rows are made anew for the new list of settings.
    QTRY_VERIFY_WITH_TIMEOUT(_named(QStringLiteral("setting_CAM_ISO")), 5000);
    QVERIFY(_settingChoice(QStringLiteral("CAM_EXPMODE")));
    QCOMPARE(_settingChoice(QStringLiteral("CAM_EXPMODE"))->property("currentText").toString(), QStringLiteral("Manual"));
    QCOMPARE(_settingChoice(QStringLiteral("CAM_ISO"))->property("currentText").toString(), QStringLiteral("100"));

    // A photo: the camera takes it and the panel is ready again.
    const int logged = camera->photoLogSize();
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("captureStatus")), QStringLiteral("Ready"), 5000);
    QVERIFY(_named(QStringLiteral("shutter"))->isEnabled());
    clickItem(_window.get(), _named(QStringLiteral("shutter")));
    QTRY_COMPARE_WITH_TIMEOUT(_camera->imageCount(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoLogSize(), logged + 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("captureStatus")), QStringLiteral("Ready"), 5000);

    // Zoom in one step.
    clickItem(_window.get(), _named(QStringLiteral("zoomIn")));
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands(MAV_CMD_SET_CAMERA_ZOOM).count(), 1, 3000);
    QCOMPARE(int(_camera->commands(MAV_CMD_SET_CAMERA_ZOOM).first().param1), int(ZOOM_TYPE_STEP));
    QCOMPARE(_camera->commands(MAV_CMD_SET_CAMERA_ZOOM).first().param2, 1.0f);

    // Video: the camera changes mode, the shutter records and stops.
    clickItem(_window.get(), _named(QStringLiteral("videoMode")));
    QTRY_COMPARE_WITH_TIMEOUT(int(_camera->mode()), int(CAMERA_MODE_VIDEO), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("shutter")), QStringLiteral("Start recording"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(_named(QStringLiteral("setting_CAM_VIDRES")), 5000);
    clickItem(_window.get(), _named(QStringLiteral("shutter")));
    QTRY_VERIFY_WITH_TIMEOUT(_camera->recording(), 5000);
    _camera->sendCaptureStatus();
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("shutter")), QStringLiteral("Stop recording"), 5000);
    QVERIFY(_text(QStringLiteral("captureStatus")).startsWith(QStringLiteral("Recording")));
    // No mode change while recording.
    QVERIFY(!_named(QStringLiteral("photoMode"))->isEnabled());
    const QImage recording = _picture(QStringLiteral("camera-panel-recording"));
    QCOMPARE(recording.size(), _window->size() * _window->devicePixelRatio());
    clickItem(_window.get(), _named(QStringLiteral("shutter")));
    QTRY_VERIFY_WITH_TIMEOUT(!_camera->recording(), 5000);
    _camera->sendCaptureStatus();
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("shutter")), QStringLiteral("Start recording"), 5000);
}

void CameraPanelTest::laserNeedsConfirmation_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("activate") << true;
    QTest::newRow("cancel") << false;
}

// The laser fires only after its warning is confirmed, and only while its safety reads
// "Armed".
void CameraPanelTest::laserNeedsConfirmation()
{
    QFETCH(bool, accept);
    OrvCameraControl* camera = _startCamera(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyViewCameraPanel.qml")));
    QVERIFY(camera);
    QTRY_VERIFY(camera->laserUiAdapter());
    LaserUiAdapter* laser = camera->laserUiAdapter();
    QTRY_VERIFY_WITH_TIMEOUT(!laser->inProgress(), 3000);
    // Safety "Disarmed": the laser's button is off.
    QVERIFY(!_named(QStringLiteral("laserToggle"))->isEnabled());

    camera->getFact(QStringLiteral("CAM_VND_1"))->setRawValue(1);
    QTRY_VERIFY_WITH_TIMEOUT(laser->armed(), 3000);
    QTRY_VERIFY(_named(QStringLiteral("laserToggle"))->isEnabled());
    QCOMPARE(_text(QStringLiteral("laserState")), laser->stateText());
    clickItem(_window.get(), _named(QStringLiteral("laserToggle")));
    auto* dialog = findNamed(_screen.item, QStringLiteral("laserDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    QTRY_VERIFY(dialog->property("opened").toBool());
    // The warning carries its icon.
    QObject* icon = findNamed(dialog, QStringLiteral("laserWarningIcon"));
    QVERIFY(icon);
    QTRY_COMPARE(icon->property("status").toInt(), kImageReady);
    _picture(QStringLiteral("camera-panel-laser-warning"));
    // Nothing is written before the answer.
    QCOMPARE(_paramExt->setCount(QStringLiteral("CAM_LASER")), 0);

    QQuickItem* answer = qobject_cast<QQuickItem*>(findNamed(dialog, accept ? QStringLiteral("laserAccept") : QStringLiteral("laserCancel")));
    QVERIFY(answer);
    clickItem(_window.get(), answer);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    if (accept) {
        QTRY_COMPARE_WITH_TIMEOUT(_paramExt->setCount(QStringLiteral("CAM_LASER")), 1, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("laserState")), QStringLiteral("FIRING"), 3000);
        // The button keeps its label; its colour tells that the laser fires.
        QCOMPARE(_text(QStringLiteral("laserToggle")), QStringLiteral("Laser"));
    } else {
        QTest::qWait(300);
        QCOMPARE(_paramExt->setCount(QStringLiteral("CAM_LASER")), 0);
        QVERIFY(!laser->firing());
    }
}

// The gimbal panel shows the laser of the camera in use with its icon, and follows the
// laser from off to firing.
void CameraPanelTest::gimbalPanelShowsLaserState()
{
    OrvCameraControl* camera = _startCamera(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyViewGimbalPanel.qml")));
    QVERIFY(camera);
    QTRY_VERIFY(camera->laserUiAdapter());
    LaserUiAdapter* laser = camera->laserUiAdapter();
    QTRY_VERIFY_WITH_TIMEOUT(!laser->inProgress(), 3000);
    QQuickItem* row = _named(QStringLiteral("gimbalLaser"));
    QVERIFY(row);
    QTRY_VERIFY(row->isVisible());
    QTRY_COMPARE(_text(QStringLiteral("gimbalLaserState")), QStringLiteral("OFF"));
    QQuickItem* icon = nullptr;
    for (QQuickItem* child : row->childItems()) {
        if (child->inherits("QQuickImage")) {
            icon = child;
        }
    }
    QVERIFY(icon);
    QTRY_COMPARE(icon->property("status").toInt(), kImageReady);

    camera->getFact(QStringLiteral("CAM_VND_1"))->setRawValue(1);
    QTRY_VERIFY_WITH_TIMEOUT(laser->armed(), 3000);
    laser->toggle();
    QVERIFY(laser->showDialog());
    laser->confirm();
    QTRY_COMPARE_WITH_TIMEOUT(_paramExt->setCount(QStringLiteral("CAM_LASER")), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("gimbalLaserState")), QStringLiteral("FIRING"), 3000);
}

// Two cameras: the panel offers both and switches the one in use.
void CameraPanelTest::choiceAmongCameras()
{
    OrvCameraControl* camera = _startCamera(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyViewCameraPanel.qml")));
    QVERIFY(camera);
    FakeCamera second(_fake.get(), MAV_COMP_ID_CAMERA2);
    second.setNames("Skyloom Test", "Thermal");
    second.startHeartbeats(200);
    OrvCameraManager* manager = _vehicle->cameraManager();
    QTRY_COMPARE_WITH_TIMEOUT(manager->cameras()->count(), 2, 5000);
    QTRY_VERIFY(_named(QStringLiteral("cameraChoice"))->isVisible());
    QQuickItem* choice = _named(QStringLiteral("cameraChoice"));
    QCOMPARE(choice->property("count").toInt(), 2);
    QCOMPARE(choice->property("currentIndex").toInt(), manager->currentCamera());
    const int other = 1 - manager->currentCamera();
    clickItem(_window.get(), choice);
    QTest::keyClick(_window.get(), other > manager->currentCamera() ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(_window.get(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(manager->currentCamera(), other, 3000);
    QCOMPARE(choice->property("currentIndex").toInt(), other);
    _picture(QStringLiteral("camera-panel-two-cameras"));
    second.stopHeartbeats();
}

void CameraPanelTest::camerasInStableOrder_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("fly view") << QStringLiteral("qrc:/qml/FlyView/FlyViewCameraPanel.qml");
    QTest::newRow("instrument page") << QStringLiteral("qrc:/qml/CameraPageWidget.qml");
}

// A camera without a definition (no priority) appears first, the test camera (priority 2
// in its definition, so the one put in use) second: the choice lists the test camera
// first, marks the camera in use on its own row, and a choice makes the camera of that
// row current.
void CameraPanelTest::camerasInStableOrder()
{
    QFETCH(QString, screen);
    OrvCameraControl* camera = _startCamera(QUrl(screen), [this]() {
        _otherCamera = std::make_unique<FakeCamera>(_fake.get(), MAV_COMP_ID_CAMERA2);
        _otherCamera->setNames("Skyloom Test", "Thermal");
        _otherCamera->startHeartbeats(200);
        WAIT_UNTIL(_cameraOf(_vehicle->cameraManager(), MAV_COMP_ID_CAMERA2), 10000);
    });
    QVERIFY(camera);
    OrvCameraManager* manager = _vehicle->cameraManager();
    QCOMPARE(manager->cameras()->count(), 2);
    // In the order they appeared: the thermal camera first.
    OrvCameraControl* thermal = _cameraOf(manager, MAV_COMP_ID_CAMERA2);
    QCOMPARE(manager->cameras()->get(0), thermal);
    QCOMPARE(manager->cameras()->get(1), camera);
    QTRY_COMPARE(manager->currentCamera(), 1);

    QQuickItem* choice = _named(QStringLiteral("cameraChoice"));
    QVERIFY(choice);
    QTRY_VERIFY(choice->isVisible());
    const QStringList rows { QStringLiteral("Skyloom Test 4K"), QStringLiteral("Thermal") };
    QTRY_COMPARE(_choiceTexts(), rows);
    QTRY_COMPARE(choice->property("currentIndex").toInt(), 0);
    QCOMPARE(choice->property("currentText").toString(), rows[0]);
    QVERIFY(_named(QStringLiteral("setting_CAM_EXPMODE")));

    // The second row is the first camera of the manager's list.
    clickItem(_window.get(), choice);
    QTest::keyClick(_window.get(), Qt::Key_Down);
    QTest::keyClick(_window.get(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(manager->currentCamera(), 0, 3000);
    QCOMPARE(manager->currentCameraInstance(), thermal);
    QTRY_COMPARE(choice->property("currentIndex").toInt(), 1);
    QCOMPARE(choice->property("currentText").toString(), rows[1]);
    QCOMPARE(_choiceTexts(), rows);
    // The panel now works the thermal camera: no settings from a definition.
    QTRY_VERIFY(!_named(QStringLiteral("setting_CAM_EXPMODE")));
    _picture(screen.contains(QStringLiteral("FlyView")) ? QStringLiteral("camera-panel-stable-order")
                                                       : QStringLiteral("camera-page-stable-order"));

    // And back to the first row.
    clickItem(_window.get(), choice);
    QTest::keyClick(_window.get(), Qt::Key_Up);
    QTest::keyClick(_window.get(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(manager->currentCamera(), 1, 3000);
    QTRY_COMPARE(choice->property("currentIndex").toInt(), 0);
    QTRY_VERIFY(_named(QStringLiteral("setting_CAM_EXPMODE")));
}

// The instrument page follows the active vehicle by itself.
void CameraPanelTest::instrumentPageShowsTheCamera()
{
    OrvCameraControl* camera = _startCamera(QUrl(QStringLiteral("qrc:/qml/CameraPageWidget.qml")));
    QVERIFY(camera);
    QTRY_COMPARE(_text(QStringLiteral("cameraName")), QStringLiteral("Skyloom Test 4K"));
    QTRY_COMPARE(_text(QStringLiteral("shutter")), QStringLiteral("Take photo"));
    QTRY_COMPARE_WITH_TIMEOUT(_text(QStringLiteral("captureStatus")), QStringLiteral("Ready"), 5000);
    QVERIFY(_named(QStringLiteral("shutter"))->isEnabled());
    clickItem(_window.get(), _named(QStringLiteral("shutter")));
    QTRY_COMPARE_WITH_TIMEOUT(_camera->imageCount(), 1, 5000);
    _picture(QStringLiteral("camera-page"));
}

// The test camera with the system modes of a gimbal camera: SYS_MODE names them
// (BIT: the built-in test, not for the operator), CAM_NEUTRAL commands the neutral ones by
// values that are not their positions. Like a real gimbal camera, it takes the neutral mode
// written to CAM_NEUTRAL, which the station reads back (SYS_MODE is in CAM_NEUTRAL's
// updates).
void CameraPanelTest::_serveGimbalCamera()
{
    QFile file(QStringLiteral(SKYLOOM_CAMERA_DATA_DIR "/testcam.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray body = file.readAll();
    body.replace("<model>Skyloom Test 4K</model>", "<model>Skyloom Gimbal 4K</model>");
    body.replace("version=\"12\"", "version=\"13\"");
    body.replace("</parameters>",
                 "<parameter name=\"SYS_MODE\" type=\"uint8\" default=\"0\" control=\"0\"><description>System Mode</description>"
                 "<options><option name=\"Stow\" value=\"0\" /><option name=\"Pilot\" value=\"1\" /><option name=\"Track\" value=\"2\" />"
                 "<option name=\"POI\" value=\"3\" /><option name=\"BIT\" value=\"4\" /></options></parameter>"
                 "<parameter name=\"CAM_NEUTRAL\" type=\"uint8\" default=\"10\"><description>Neutral Mode</description>"
                 "<options><option name=\"Stow\" value=\"10\" /><option name=\"Pilot\" value=\"20\" /></options>"
                 "<updates><update>SYS_MODE</update></updates></parameter></parameters>");
    _ftp->addFile(QStringLiteral("gimbalcam.xml"), body);
    _camera->setDefinitionUri("mavlinkftp://gimbalcam.xml", 13);
    auto u8 = [](uint8_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 1); };
    _paramExt->setValue(MAV_COMP_ID_CAMERA, QStringLiteral("SYS_MODE"), MAV_PARAM_EXT_TYPE_UINT8, u8(0));
    _paramExt->setValue(MAV_COMP_ID_CAMERA, QStringLiteral("CAM_NEUTRAL"), MAV_PARAM_EXT_TYPE_UINT8, u8(10));
    connect(_fake.get(), &FakeVehicle::messageReceived, _camera.get(), [this, u8](int, const mavlink_message_t& message) {
        if (message.msgid != MAVLINK_MSG_ID_PARAM_EXT_SET) {
            return;
        }
        mavlink_param_ext_set_t set;
        mavlink_msg_param_ext_set_decode(&message, &set);
        if (qstrncmp(set.param_id, "CAM_NEUTRAL", sizeof(set.param_id)) == 0) {
            const uint8_t neutral = static_cast<uint8_t>(set.param_value[0]);
            _paramExt->setValue(MAV_COMP_ID_CAMERA, QStringLiteral("SYS_MODE"), MAV_PARAM_EXT_TYPE_UINT8, u8(neutral == 20 ? 1 : 0));
        }
    });
}

CustomCameraControl* CameraPanelTest::_startGimbalCamera(const QUrl& screen)
{
    auto* camera = qobject_cast<CustomCameraControl*>(_startCamera(screen, [this]() { _serveGimbalCamera(); }));
    if (!camera || !QTest::qWaitFor([camera]() { return camera->hasSystemModes() && camera->cameraSystemModeIndex() == 0; }, 15000)) {
        return nullptr;
    }
    return camera;
}

QPair<QString, qreal> CameraPanelTest::_fill(QQuickItem* button)
{
    auto* background = button ? qobject_cast<QQuickItem*>(button->property("background").value<QObject*>()) : nullptr;
    if (!background) {
        return { QString(), -1 };
    }
    const QColor color = background->property("color").value<QColor>();
    return { color.name(), std::round(color.alphaF() * background->opacity() * 100) / 100 };
}

// One round button per mode the operator may choose: the camera's mode filled with the
// active colour and checked (the choice follows the camera), a neutral mode chosen is
// written to the camera as the CAM_NEUTRAL value of its name, a tracking or point-of-
// interest choice waits half-filled for the tap on the video with its text over the main
// video, and a click on the chosen mode cancels it.
void CameraPanelTest::gimbalModeButtons()
{
    CustomCameraControl* camera = _startGimbalCamera(QUrl(QStringLiteral("qrc:/qml/FlyView/GimbalModeButtons.qml")));
    QVERIFY(camera);
    OrvPalette palette;
    const QString active = palette.property("buttonHighlight").value<QColor>().name();
    const QString plain = palette.property("button").value<QColor>().name();
    QTRY_VERIFY(_named(QStringLiteral("gimbalMode_Stow")));
    QQuickItem* stow = _named(QStringLiteral("gimbalMode_Stow"));
    QQuickItem* pilot = _named(QStringLiteral("gimbalMode_Pilot"));
    QQuickItem* track = _named(QStringLiteral("gimbalMode_Track"));
    QQuickItem* poi = _named(QStringLiteral("gimbalMode_POI"));
    for (QQuickItem* button : { stow, pilot, track, poi }) {
        QVERIFY(button);
        QVERIFY(button->isVisible());
    }
    QCOMPARE(stow->property("text").toString(), QStringLiteral("Stow"));
    QCOMPARE(poi->property("text").toString(), QStringLiteral("POI"));
    // The built-in test is no mode to choose.
    QVERIFY(!_named(QStringLiteral("gimbalMode_BIT")) || !_named(QStringLiteral("gimbalMode_BIT"))->isVisible());
    QTRY_VERIFY(stow->property("chosen").toBool());
    QCOMPARE(_fill(stow), qMakePair(active, qreal(1)));
    QCOMPARE(_fill(pilot), qMakePair(plain, qreal(1)));
    QVERIFY(!pilot->property("chosen").toBool());
    _picture(QStringLiteral("gimbal-modes-stow"));

    // Pilot: CAM_NEUTRAL gets Pilot's value; the camera takes the mode and reports it.
    clickItem(_window.get(), pilot);
    QTRY_COMPARE_WITH_TIMEOUT(_paramExt->setCount(QStringLiteral("CAM_NEUTRAL")), 1, 10000);
    QCOMPARE(int(static_cast<uint8_t>(_paramExt->receivedSets().last().bytes.at(0))), 20);
    QTRY_COMPARE_WITH_TIMEOUT(camera->cameraSystemModeIndex(), 1, 15000);
    QTRY_COMPARE(_fill(pilot), qMakePair(active, qreal(1)));
    QVERIFY(pilot->property("chosen").toBool());
    QVERIFY(!stow->property("chosen").toBool());
    QCOMPARE(_fill(stow), qMakePair(plain, qreal(1)));

    // Track: nothing is written to the camera; the button waits for the tap on the video.
    // Placing AR markers, which takes the same taps, ends.
    ArMarkerController markers(ArMarkerController::Environment{});
    QQmlContext* context = _screen.engine->rootContext();
    context->setContextProperty(QStringLiteral("arMarkerController"), &markers);
    struct Unset {
        QQmlContext* context;
        ~Unset() { context->setContextProperty(QStringLiteral("arMarkerController"), nullptr); }
    } unset{context};
    markers.setAffiliationType(OrvaneQmlGlobal::Friendly);
    const int writes = _paramExt->receivedSets().count();
    clickItem(_window.get(), track);
    QTRY_VERIFY(track->property("chosen").toBool());
    QCOMPARE(_fill(track), qMakePair(active, qreal(0.5)));
    QVERIFY(!pilot->property("chosen").toBool());
    QCOMPARE(_fill(pilot), qMakePair(active, qreal(1)));
    QCOMPARE(camera->cameraStatusText(), QStringLiteral("Tap screen to track"));
    QVERIFY(camera->trackingEnabled());
    // The text over the video, while the video is the main view.
    QString error;
    auto* statusText = qobject_cast<QQuickItem*>(_screen.engine->create(QUrl(QStringLiteral("qrc:/qml/FlyView/CameraStatusText.qml")), &error));
    QVERIFY2(statusText, qPrintable(error));
    std::unique_ptr<QQuickItem> ownStatusText(statusText);
    statusText->setParentItem(_window->contentItem());
    statusText->setPosition(QPointF(120, 8));
    QCOMPARE(int(markers.getAffiliationType()), int(OrvaneQmlGlobal::None));
    QCOMPARE(statusText->property("text").toString(), QStringLiteral("Tap screen to track"));
    QVERIFY(!statusText->isVisible());
    statusText->setProperty("videoIsMain", true);
    QVERIFY(statusText->isVisible());
    // While a marker affiliation is chosen the text gives way.
    markers.setAffiliationType(OrvaneQmlGlobal::Neutral);
    QVERIFY(!statusText->isVisible());
    markers.setAffiliationType(OrvaneQmlGlobal::None);
    QVERIFY(statusText->isVisible());
    _picture(QStringLiteral("gimbal-modes-track"));

    // The checked button again: the choice is cancelled, no button is checked and the
    // text is gone.
    clickItem(_window.get(), track);
    QTRY_COMPARE(camera->userSystemModeIndex(), -1);
    for (QQuickItem* button : { stow, pilot, track, poi }) {
        QVERIFY2(!button->property("chosen").toBool(), qPrintable(button->objectName()));
    }
    QCOMPARE(_fill(track), qMakePair(plain, qreal(1)));
    QCOMPARE(camera->cameraStatusText(), QString());
    QVERIFY(!camera->trackingEnabled());
    QVERIFY(!statusText->isVisible());

    // POI waits for its point in the same way, and ends marker placing too.
    markers.setAffiliationType(OrvaneQmlGlobal::Hostile);
    clickItem(_window.get(), poi);
    QTRY_VERIFY(poi->property("chosen").toBool());
    QCOMPARE(camera->cameraStatusText(), QStringLiteral("Tap screen to place POI"));
    QCOMPARE(int(markers.getAffiliationType()), int(OrvaneQmlGlobal::None));
    QCOMPARE(statusText->property("text").toString(), QStringLiteral("Tap screen to place POI"));
    QVERIFY(statusText->isVisible());
    QCOMPARE(_fill(poi), qMakePair(active, qreal(0.5)));
    QTest::qWait(700);
    QCOMPARE(_paramExt->receivedSets().count(), writes);
}

// A camera without system modes has no mode buttons.
void CameraPanelTest::noModeButtonsWithoutSystemModes()
{
    OrvCameraControl* camera = _startCamera(QUrl(QStringLiteral("qrc:/qml/FlyView/GimbalModeButtons.qml")));
    QVERIFY(camera);
    QVERIFY(qobject_cast<CustomCameraControl*>(camera));
    QVERIFY(!qobject_cast<CustomCameraControl*>(camera)->hasSystemModes());
    QVERIFY(!_named(QStringLiteral("gimbalMode_Stow")));
    QVERIFY(!qobject_cast<QQuickItem*>(_screen.item)->isVisible());
}

// The camera panel leaves the neutral mode to the mode buttons: no CAM_NEUTRAL row.
void CameraPanelTest::neutralModeRowLeftToTheButtons()
{
    CustomCameraControl* camera = _startGimbalCamera(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyViewCameraPanel.qml")));
    QVERIFY(camera);
    QVERIFY(camera->activeSettings().contains(QStringLiteral("CAM_NEUTRAL")));
    QTRY_VERIFY(_named(QStringLiteral("setting_CAM_EXPMODE")));
    QVERIFY(_named(QStringLiteral("setting_CAM_EXPMODE"))->isVisible());
    QQuickItem* neutral = _named(QStringLiteral("setting_CAM_NEUTRAL"));
    QVERIFY(!neutral || !neutral->isVisible());
}

QTEST_MAIN(CameraPanelTest)
#include "CameraPanelTest.moc"
