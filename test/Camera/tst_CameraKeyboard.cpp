// Keyboard camera actions: a key of the key list, through the vehicle's camera manager,
// reaches the fake camera as its command, once per press, from the one key list the
// manager holds.

#include <QtTest>

#include "CameraTestSupport.h"
#include "Joystick/KeyboardButtonListControl.h"

class CameraKeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    void keyReachesTheCamera_data();
    void keyReachesTheCamera();
    void anotherKeyListTakesThePlace();
};

void CameraKeyboardTest::keyReachesTheCamera_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("command");
    QTest::newRow("photo") << QStringLiteral("Trigger Camera") << int(MAV_CMD_IMAGE_START_CAPTURE);
    QTest::newRow("zoom step") << QStringLiteral("Step Zoom In") << int(MAV_CMD_SET_CAMERA_ZOOM);
    QTest::newRow("continuous zoom") << QStringLiteral("Continuous Zoom Out") << int(MAV_CMD_SET_CAMERA_ZOOM);
}

void CameraKeyboardTest::keyReachesTheCamera()
{
    QFETCH(QString, action);
    QFETCH(int, command);

    CameraStation station;
    station.serveConnectSequence();
    Vehicle* vehicle = station.connect();
    QVERIFY(vehicle);
    OrvCameraControl* camera = station.waitForCamera();
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->isValid(), 20000);
    QTRY_COMPARE(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE);

    KeyboardButtonListControl keys(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95, &station.f.manager, nullptr);
    keys.connectToActiveVehicle(vehicle);
    keys.newKeyboardKey();
    QCOMPARE(keys.updateKeyboardKey('B' - 32, 'B' - 32, action), QString());

    const int before = cameraCommands(*station.camera, { command }).size();
    QVERIFY(keys.keyPressed(Qt::Key_B, true));
    QVERIFY(keys.keyPressed(Qt::Key_B, false));
    QTRY_VERIFY(cameraCommands(*station.camera, { command }).size() > before);

    // Detached: the key no longer reaches the camera.
    keys.disconnectFromActiveVehicle();
    QTest::qWait(100);
    const int detached = cameraCommands(*station.camera, { command }).size();
    keys.keyPressed(Qt::Key_B, true);
    keys.keyPressed(Qt::Key_B, false);
    QTest::qWait(300);
    QCOMPARE(cameraCommands(*station.camera, { command }).size(), detached);
}

void CameraKeyboardTest::anotherKeyListTakesThePlace()
{
    CameraStation station;
    station.serveConnectSequence();
    Vehicle* vehicle = station.connect();
    QVERIFY(vehicle);
    QVERIFY(station.waitForCamera());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->isValid(), 20000);
    const QList<int> zoom { MAV_CMD_SET_CAMERA_ZOOM };

    KeyboardButtonListControl first(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95, &station.f.manager, nullptr);
    first.connectToActiveVehicle(vehicle);
    first.newKeyboardKey();
    QCOMPARE(first.updateKeyboardKey('B' - 32, 'B' - 32, QStringLiteral("Step Zoom In")), QString());
    // The second list reads the same stored binding.
    KeyboardButtonListControl second(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95, &station.f.manager, nullptr);
    second.connectToActiveVehicle(vehicle);
    QCOMPARE(second.getButtonAction('B' - 32), QStringLiteral("Step Zoom In"));

    // The first no longer reaches the camera; the second does, once a press.
    int before = cameraCommands(*station.camera, zoom).size();
    first.keyPressed(Qt::Key_B, true);
    QTest::qWait(300);
    QCOMPARE(cameraCommands(*station.camera, zoom).size(), before);
    second.keyPressed(Qt::Key_B, true);
    QTRY_COMPARE(cameraCommands(*station.camera, zoom).size(), before + 1);
    QTest::qWait(300);
    QCOMPARE(cameraCommands(*station.camera, zoom).size(), before + 1);

    // Attaching the held one again changes nothing.
    vehicle->cameraManager()->connectToKeyboardControl(&second, true);
    before = cameraCommands(*station.camera, zoom).size();
    second.keyPressed(Qt::Key_B, true);
    QTRY_COMPARE(cameraCommands(*station.camera, zoom).size(), before + 1);
    QTest::qWait(300);
    QCOMPARE(cameraCommands(*station.camera, zoom).size(), before + 1);
}

QTEST_GUILESS_MAIN(CameraKeyboardTest)
#include "tst_CameraKeyboard.moc"
