// Joystick camera actions: a button of an SDL virtual stick, through the active
// joystick and the vehicle's camera manager, reaches the fake camera as its command.

#include <QtTest>

#include "CameraTestSupport.h"
#include "Joystick/JoystickManager.h"
#include "Joystick/JoystickSDL.h"
#include "VirtualPad.h"

class CameraJoystickTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(VirtualPad::startSdl()); }
    void buttonReachesTheCamera_data();
    void buttonReachesTheCamera();
};

void CameraJoystickTest::buttonReachesTheCamera_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("command");
    QTest::newRow("photo") << QStringLiteral("Trigger Camera") << int(MAV_CMD_IMAGE_START_CAPTURE);
    QTest::newRow("zoom step") << QStringLiteral("Step Zoom In") << int(MAV_CMD_SET_CAMERA_ZOOM);
    QTest::newRow("continuous zoom") << QStringLiteral("Continuous Zoom Out") << int(MAV_CMD_SET_CAMERA_ZOOM);
}

void CameraJoystickTest::buttonReachesTheCamera()
{
    QFETCH(QString, action);
    QFETCH(int, command);

    CameraStation station;
    station.serveConnectSequence();
    JoystickManager joysticks(nullptr, nullptr);
    joysticks.setServices(&station.f.manager);
    station.f.manager.setServices(&station.f.firmwarePluginManager, &joysticks, &station.f.protocol, &station.f.linkManager);

    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks/Camera stick"));
    const QVariantMap stored { { "Enabled", true }, { "Calibrated4", true }, { "RollAxis", 0 }, { "PitchAxis", 1 },
                               { "YawAxis", 2 }, { "ThrottleAxis", 3 } };
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
    settings.endGroup();
    VirtualPad pad;
    VirtualPad::Shape shape;
    shape.gameController = false;
    shape.axes = 4;
    shape.buttons = 4;
    shape.hats = 0;
    shape.vendor = 0x1234;
    shape.product = 0x5678;
    QVERIFY(pad.attach(QStringLiteral("Camera stick"), shape));
    joysticks.init();
    Joystick* joystick = joysticks.activeJoystick();
    QVERIFY(joystick);

    Vehicle* vehicle = station.connect();
    QVERIFY(vehicle);
    OrvCameraControl* camera = station.waitForCamera();
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->isValid(), 20000);
    // A photo is taken only by a camera known to be idle.
    QTRY_COMPARE(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE);
    QTRY_VERIFY(joystick->isRunning());

    joystick->setButtonAction(0, action, true);
    QCOMPARE(joystick->getButtonAction(0, true), action);
    const int before = cameraCommands(*station.camera, { command }).size();
    pad.setButton(0, true);
    QTest::qWait(150);
    pad.setButton(0, false);
    QTRY_VERIFY(cameraCommands(*station.camera, { command }).size() > before);
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
    station.f.manager.setServices(&station.f.firmwarePluginManager, nullptr, &station.f.protocol, &station.f.linkManager);
}

QTEST_GUILESS_MAIN(CameraJoystickTest)
#include "tst_CameraJoystick.moc"
