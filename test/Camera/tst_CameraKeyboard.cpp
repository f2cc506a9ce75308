// Keyboard camera actions: a key of the key list, through the vehicle's camera manager,
// reaches the fake camera as its command, once per press, from the one key list the
// manager holds.

#include <QtTest>

#include "CameraTestSupport.h"
#include "Joystick/KeyboardButtonListControl.h"

// Drives key presses into a list of key bindings and counts the commands that arrive at a
// simulated camera. Each test builds its own station, connects a vehicle, waits until the camera
// control has caught up, and only then attaches a key list and presses keys. Results are judged
// against a count taken just before the press, because the station's camera keeps a growing record
// of commands. An expected command is polled for, while an expected absence needs a fixed wait, as
// nothing signals that a command will not come.
class CameraKeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data, and runs the test once for
    // each row it adds, so every row starts with a fresh station.
    void keyReachesTheCamera_data();
    void keyReachesTheCamera();
    void anotherKeyListTakesThePlace();
    void recordingOnBoardAndOnTheStation_data();
    void recordingOnBoardAndOnTheStation();
};

void CameraKeyboardTest::keyReachesTheCamera_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("command");
    // The action text is the lookup name given to the key list, so it must match exactly. Both
    // zoom rows expect the same command: the test tells that a zoom command was sent, not which
    // direction or kind it asked for.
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
    // The photo row depends on this wait, since a photo is taken only once the camera is known to
    // be idle.
    QTRY_COMPARE(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE);

    // Declared after the station, so it is destroyed first, while the manager it points to still
    // exists.
    KeyboardButtonListControl keys(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95, &station.f.manager, nullptr);
    keys.connectToActiveVehicle(vehicle);
    keys.newKeyboardKey();
    // The list is indexed from the space character: 'B' is 66, so its index is 34, within the 95
    // entries. Qt::Key_B is also 66, which is why the presses below pass the key code without
    // subtracting.
    QCOMPARE(keys.updateKeyboardKey('B' - 32, 'B' - 32, action), QString());

    const int before = cameraCommands(*station.camera, { command }).size();
    QVERIFY(keys.keyPressed(Qt::Key_B, true));
    QVERIFY(keys.keyPressed(Qt::Key_B, false));
    QTRY_VERIFY(cameraCommands(*station.camera, { command }).size() > before);

    // Detached: the key no longer reaches the camera.
    keys.disconnectFromActiveVehicle();
    // Lets commands already under way arrive, so they are counted here and not mistaken for an
    // effect of the presses that follow.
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
    // The polling above ends as soon as the count is one higher. A duplicate command could come
    // slightly later, so the count is checked again after a pause.
    QTest::qWait(300);
    QCOMPARE(cameraCommands(*station.camera, zoom).size(), before + 1);

    // Attaching the held one again changes nothing.
    vehicle->cameraManager()->connectToKeyboardControl(&second, true);
    // The count is taken anew because the earlier press raised it. Were the list connected twice,
    // one press would give two commands and the final check would find before + 2.
    before = cameraCommands(*station.camera, zoom).size();
    second.keyPressed(Qt::Key_B, true);
    QTRY_COMPARE(cameraCommands(*station.camera, zoom).size(), before + 1);
    QTest::qWait(300);
    QCOMPARE(cameraCommands(*station.camera, zoom).size(), before + 1);
}

// The recording keys: the camera records on board when this station commands it and the
// vehicle keeps its media; the station records the video it shows when the video setting
// asks for it, and as an observer only while the camera films. Stopping stops both.
void CameraKeyboardTest::recordingOnBoardAndOnTheStation_data()
{
    QTest::addColumn<bool>("controller");
    QTest::addColumn<bool>("onStation");
    QTest::addColumn<bool>("onBoard");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cameraRecords");
    QTest::addColumn<bool>("stationRecords");

    // The first four values are the set-up and the last two the expected outcome. The camera
    // records when controller and onBoard both hold; the station records when onStation holds and
    // it is either controller or the camera is in video mode. The last row thus gives false for
    // the camera and true for the station.
    QTest::newRow("controller, on board only") << true << false << true << int(CAMERA_MODE_VIDEO) << true << false;
    QTest::newRow("controller, on the station only") << true << true << false << int(CAMERA_MODE_IMAGE) << false << true;
    QTest::newRow("controller, both") << true << true << true << int(CAMERA_MODE_VIDEO) << true << true;
    QTest::newRow("observer, camera takes photos") << false << true << true << int(CAMERA_MODE_IMAGE) << false << false;
    QTest::newRow("observer, camera films") << false << true << true << int(CAMERA_MODE_VIDEO) << false << true;
}

void CameraKeyboardTest::recordingOnBoardAndOnTheStation()
{
    QFETCH(bool, controller);
    QFETCH(bool, onStation);
    QFETCH(bool, onBoard);
    QFETCH(int, mode);
    QFETCH(bool, cameraRecords);
    QFETCH(bool, stationRecords);

    CameraStation station;
    // Set before connecting, so the mode is already in place when the control first asks for it;
    // the wait below confirms that it was read.
    station.camera->setMode(static_cast<uint8_t>(mode));
    station.serveConnectSequence();
    Vehicle* vehicle = station.connect();
    QVERIFY(vehicle);
    OrvCameraControl* camera = station.waitForCamera();
    QVERIFY(camera);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->isValid(), 20000);
    QTRY_COMPARE(int(camera->cameraMode()), mode == CAMERA_MODE_VIDEO ? int(OrvCameraControl::CAM_MODE_VIDEO)
                                                                     : int(OrvCameraControl::CAM_MODE_PHOTO));
    RecordingVehicleHost& host = station.f.host;
    host.stationRecorder = true;
    host.groundStationController = controller;
    station.settings.videoSettings()->storeOnGCS()->setRawValue(onStation);
    OrvCameraManager* manager = vehicle->cameraManager();
    manager->setStoreOnBoard(onBoard);
    // Confirms that the manager takes this value from the video setting written above, whereas
    // on-board storage is set on the manager itself.
    QCOMPARE(manager->storeOnGCS(), onStation);

    KeyboardButtonListControl keys(BasicVehicleControl::BUTTON_MAPPING_LIST_KB, 95, &station.f.manager, nullptr);
    keys.connectToActiveVehicle(vehicle);
    keys.newKeyboardKey();
    QCOMPARE(keys.updateKeyboardKey('B' - 32, 'B' - 32, QStringLiteral("Start Recording Video")), QString());
    keys.newKeyboardKey();
    QCOMPARE(keys.updateKeyboardKey('C' - 32, 'C' - 32, QStringLiteral("Stop Recording Video")), QString());

    const QList<int> start { MAV_CMD_VIDEO_START_CAPTURE };
    const QList<int> stop { MAV_CMD_VIDEO_STOP_CAPTURE };
    const int startsBefore = cameraCommands(*station.camera, start).size();
    const int stopsBefore = cameraCommands(*station.camera, stop).size();
    QVERIFY(keys.keyPressed(Qt::Key_B, true));
    QVERIFY(keys.keyPressed(Qt::Key_B, false));
    if (cameraRecords) {
        QTRY_COMPARE(cameraCommands(*station.camera, start).size(), startsBefore + 1);
        // The stop key is pressed only after the control has seen the recording running, not
        // merely after the start command was sent.
        QTRY_COMPARE_WITH_TIMEOUT(camera->videoStatus(), OrvCameraControl::VIDEO_CAPTURE_STATUS_RUNNING, 5000);
    }
    // Where no station recording is expected, this passes at once with 0, so the repeated check
    // after the pause is what proves that none began.
    QTRY_COMPARE(host.stationRecordingStarts, stationRecords ? 1 : 0);
    QTest::qWait(300);
    QCOMPARE(cameraCommands(*station.camera, start).size(), startsBefore + (cameraRecords ? 1 : 0));
    QCOMPARE(host.stationRecordingStarts, stationRecords ? 1 : 0);
    if (stationRecords) {
        QVERIFY(manager->isRecording());
    }

    // Stopping stops the station's recording whatever was asked, and the camera's
    // recording when this station commands it.
    QVERIFY(keys.keyPressed(Qt::Key_C, true));
    QVERIFY(keys.keyPressed(Qt::Key_C, false));
    // One stop is expected in every row, even where the station never started recording.
    QTRY_COMPARE(host.stationRecordingStops, 1);
    QVERIFY(!host.stationRecordingRuns);
    if (cameraRecords) {
        QTRY_COMPARE(cameraCommands(*station.camera, stop).size(), stopsBefore + 1);
    } else {
        // Covers the observer rows and also the controller that stores only on the station: no
        // capture was started on board, so no stop command may reach the camera.
        QTest::qWait(300);
        QCOMPARE(cameraCommands(*station.camera, stop).size(), stopsBefore);
    }
    host.groundStationController.reset();
    host.stationRecorder = false;
}

// Runs with a core application and no window, which suffices because keys are passed by direct
// calls to keyPressed instead of window events.
QTEST_GUILESS_MAIN(CameraKeyboardTest)
#include "tst_CameraKeyboard.moc"
