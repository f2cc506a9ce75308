// Joystick camera actions: a button of an SDL virtual stick, through the active
// joystick and the vehicle's camera manager, reaches the fake camera as its command.

#include <QtTest>

#include "CameraStick.h"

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
    CameraStick stick(station);
    Joystick* joystick = stick.attach();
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
    stick.click();
    QTRY_VERIFY(cameraCommands(*station.camera, { command }).size() > before);
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

QTEST_GUILESS_MAIN(CameraJoystickTest)
#include "tst_CameraJoystick.moc"
