// Joystick buttons reaching a fake vehicle and its fake camera through the program's
// own wiring: the joystick manager picks the virtual stick, polling follows the active
// vehicle, and the bound buttons arm it, change its flight mode and take a photo.

#include <QtTest>

#include "CameraTestSupport.h"
#include "JoystickManager.h"
#include "JoystickTestSupport.h"
#include "VirtualPad.h"

namespace {

VirtualPad::Shape stick()
{
    return VirtualPad::Shape::plainStick(4, 8);
}

// The group is keyed by name, so the name must equal the one given to pad.attach(). The test calls
// this before JoystickManager::init(), so the stick is found calibrated and enabled. Axes 0 to 3
// are mapped here, which the shape from stick() has to offer.
void storeCalibratedAndEnabled(const QString& name)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks/") + name);
    const QVariantMap base { { "Enabled", true }, { "Calibrated4", true }, { "RollAxis", 0 }, { "PitchAxis", 1 },
                             { "YawAxis", 2 }, { "ThrottleAxis", 3 } };
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

// The joystick is polled, so the button stays down for 150 ms and up for 100 ms to let a poll see
// both edges. qWait keeps the event loop running meanwhile.
void tap(VirtualPad& pad, int button)
{
    pad.setButton(button, true);
    QTest::qWait(150);
    pad.setButton(button, false);
    QTest::qWait(100);
}

} // namespace

class JoystickVehicleActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(JoystickSDL::init(), SDL_GetError()); }
    void buttonsArmSwitchModeAndTakePhotos();
};

void JoystickVehicleActionsTest::buttonsArmSwitchModeAndTakePhotos()
{
    CameraStation station;
    station.serveConnectSequence();
    VirtualPad pad;
    QVERIFY2(pad.attach(QStringLiteral("Action stick"), stick()), SDL_GetError());
    storeCalibratedAndEnabled(QStringLiteral("Action stick"));

    JoystickManager joysticks(nullptr, nullptr);
    // The two managers refer to each other, so both get their services before init() picks the
    // active joystick and before any vehicle connects.
    station.f.manager.setServices(&station.f.firmwarePluginManager, &joysticks, &station.f.protocol, &station.f.linkManager);
    joysticks.setServices(&station.f.manager);
    joysticks.init();
    Joystick* joystick = joysticks.activeJoystick();
    QVERIFY(joystick);
    QCOMPARE(joystick->name(), QStringLiteral("Action stick"));

    Vehicle* vehicle = station.connect();
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->isValid(), 30000);
    OrvCameraControl* camera = station.waitForCamera(15000);
    QVERIFY(camera);
    // Polling follows the active vehicle once it is ready.
    QTRY_VERIFY_WITH_TIMEOUT(joystick->isRunning(), 5000);
    QVERIFY(joystick->enabled());

    const QStringList modes = vehicle->joystickFlightModes();
    QVERIFY(!modes.isEmpty());
    // An action is bound by its name, so the mode must be one the vehicle offers; without Hold the
    // first in the list serves.
    const QString mode = modes.contains(QStringLiteral("Hold")) ? QStringLiteral("Hold") : modes.first();
    joystick->setButtonAction(0, QStringLiteral("Arm"), true);
    joystick->setButtonAction(1, mode, true);
    joystick->setButtonAction(2, QStringLiteral("Trigger Camera"), true);
    joystick->setButtonAction(3, QStringLiteral("Toggle Arm"), true);

    tap(pad, 0);
    QTRY_VERIFY_WITH_TIMEOUT(station.fake.commandCount(MAV_CMD_COMPONENT_ARM_DISARM) >= 1, 5000);
    QCOMPARE(station.fake.lastCommand(MAV_CMD_COMPONENT_ARM_DISARM).param1, 1.0f);

    // Counted before the tap, so a mode command sent earlier cannot satisfy the check.
    const int modeCommands = station.fake.commandCount(MAV_CMD_DO_SET_MODE);
    tap(pad, 1);
    QTRY_VERIFY_WITH_TIMEOUT(station.fake.commandCount(MAV_CMD_DO_SET_MODE) > modeCommands, 5000);

    // Waiting for idle keeps the camera's state from deciding whether the photo button works.
    QTRY_COMPARE_WITH_TIMEOUT(camera->photoStatus(), OrvCameraControl::PHOTO_CAPTURE_IDLE, 10000);
    tap(pad, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!cameraCommands(*station.camera, { MAV_CMD_IMAGE_START_CAPTURE }).isEmpty(), 5000);

    // Held down, Toggle Arm asks once: it does not repeat.
    const int armCommands = station.fake.commandCount(MAV_CMD_COMPONENT_ARM_DISARM);
    pad.setButton(3, true);
    QTest::qWait(1200);
    pad.setButton(3, false);
    QTest::qWait(300);
    QCOMPARE(station.fake.commandCount(MAV_CMD_COMPONENT_ARM_DISARM), armCommands + 1);

    // Polling is stopped and seen to end while the pad, the station and the managers still exist.
    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
}

QTEST_GUILESS_MAIN(JoystickVehicleActionsTest)
#include "tst_JoystickVehicleActions.moc"
