// The joystick setup page's state: enabled by a chosen controller, set up when the
// controller is calibrated or has no axes, usable in flight while another station
// controls the vehicle.

#include "JoystickComponent.h"
#include "Joystick/Joystick.h"
#include "Joystick/JoystickManager.h"
#include "VirtualPad.h"
#include "VehicleTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A controller on an SDL virtual device, found by a real joystick manager; the
// manager's choice is undone so that each test chooses for itself.
class Controllers
{
public:
    // The manager finds nothing until attach calls init, so a freshly built object stands for a
    // station with a joystick manager and no controller.
    Controllers() : manager(nullptr, nullptr) {}

    // Returns the joystick with no controller active, or null when the virtual device cannot be
    // attached or the manager picks nothing. Callers check for null before going on.
    Joystick* attach(int axes, bool calibrated)
    {
        const QString name = QStringLiteral("Setup stick");
        if (calibrated) {
            // The settings are written before the device is attached and the manager initialised,
            // so they are in place when the joystick is created. The keys sit in a group named
            // after the controller, so the name must be the one given to the pad. The loop gives
            // roll axis 0, pitch 1, yaw 2 and throttle 3.
            QSettings settings;
            settings.beginGroup(QStringLiteral("Joysticks/") + name);
            settings.setValue(QStringLiteral("Calibrated4"), true);
            const char* keys[] = { "RollAxis", "PitchAxis", "YawAxis", "ThrottleAxis" };
            for (int i = 0; i < 4; ++i) {
                settings.setValue(QString::fromLatin1(keys[i]), i);
            }
        }
        const VirtualPad::Shape shape = VirtualPad::Shape::plainStick(axes);
        if (!pad.attach(name, shape)) {
            return nullptr;
        }
        manager.init();
        Joystick* joystick = manager.activeJoystick();
        // With the choice cleared, a later choose() is a real change, which the tests count as
        // exactly one signal.
        manager.setActiveJoystick(nullptr);
        return joystick;
    }

    void choose(Joystick* joystick) { manager.setActiveJoystick(joystick); }

    // Storing a default calibration for axis 0 is enough to turn an uncalibrated joystick into a
    // calibrated one, and the tests wait for the signal that follows.
    static void setCalibrated(Joystick* joystick)
    {
        joystick->setCalibration(0, Joystick::Calibration_t());
    }

    // Members are destroyed in reverse order, so the manager goes before the device it found.
    VirtualPad      pad;
    JoystickManager manager;
};

// Stands in for the handover's controller notice.
class Relay : public QObject
{
    Q_OBJECT
signals:
    void changed(bool isController);
};

// A host with or without the multi-station handover, on a Herelink controller or not.
class JoystickTestHost : public RecordingVehicleHost
{
public:
    bool isHerelink() override { return herelink; }
    // Returning false leaves the handler unconnected, which the component reports as a failed
    // connection. Otherwise the context object bounds the connection: once it is destroyed, the
    // handler is no longer called.
    bool connectGroundStationControllerChanged(QObject* context, std::function<void(bool)> handler) override
    {
        if (!handover) {
            return false;
        }
        QObject::connect(&controller, &Relay::changed, context, std::move(handler));
        return true;
    }

    // Tests change these flags before they build the component, which asks for the handover while
    // it is constructed.
    bool  herelink = false;
    bool  handover = true;
    Relay controller;
};

} // namespace

class JoystickComponentTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(VirtualPad::startSdl()); }
    // Calibrated rows leave settings under a name that the other tests also use. Without this
    // clearing, a later uncalibrated stick would start out calibrated.
    void cleanup() { QSettings().clear(); }
    void withoutAController_data();
    void withoutAController();
    void setupFollowsTheController_data();
    void setupFollowsTheController();
    void calibrationIsFollowedOnce();
    void herelinkUsesItsOwnPage();
    void usableInFlightWhileAnotherStationControls();
    void withoutHandoverItStaysLocked();

private:
    VehicleTestEnvironment _environment;
};

void JoystickComponentTest::withoutAController_data()
{
    QTest::addColumn<bool>("manager");
    QTest::newRow("no joystick service") << false;
    QTest::newRow("no controller chosen") << true;
}

// Both rows must look the same: no manager at all, and a manager that has found nothing because
// attach is not called. Setup is required yet counts as complete, since there is no controller to
// calibrate.
void JoystickComponentTest::withoutAController()
{
    QFETCH(bool, manager);
    JoystickTestHost host;
    Controllers joysticks;
    JoystickComponent component(manager ? &joysticks.manager : nullptr);
    QVERIFY(!component.enabled());
    QVERIFY(component.setupComplete());
    QVERIFY(component.requiresSetup());
    QCOMPARE(component.name(), QStringLiteral("Joystick"));
    QCOMPARE(component.description(), QStringLiteral("Joystick Configuration"));
    QCOMPARE(component.setupSource(), QUrl(QStringLiteral("qrc:/qml/JoystickConfig.qml")));
    QVERIFY(component.summaryQmlSource().isEmpty());
}

// The last row has no axes and hence nothing to calibrate, so it is complete although its
// calibrated flag is false.
void JoystickComponentTest::setupFollowsTheController_data()
{
    QTest::addColumn<int>("axes");
    QTest::addColumn<bool>("calibrated");
    QTest::addColumn<bool>("complete");
    QTest::newRow("axes, not calibrated") << 4 << false << false;
    QTest::newRow("axes, calibrated") << 4 << true << true;
    QTest::newRow("buttons only") << 0 << false << true;
}

void JoystickComponentTest::setupFollowsTheController()
{
    QFETCH(int, axes);
    QFETCH(bool, calibrated);
    QFETCH(bool, complete);
    JoystickTestHost host;
    Controllers joysticks;
    Joystick* joystick = joysticks.attach(axes, calibrated);
    QVERIFY(joystick);
    JoystickComponent component(&joysticks.manager);
    // The spies exist before the choice, so its signals are counted. One setupCompleteChanged is
    // expected even where the value was already true without a controller, as in the calibrated
    // row: the signal announces the state and not just a difference.
    QSignalSpy enabled(&component, &SetupComponent::enabledChanged);
    QSignalSpy setup(&component, &SetupComponent::setupCompleteChanged);
    joysticks.choose(joystick);
    QCOMPARE(enabled.count(), 1);
    QVERIFY(component.enabled());
    QCOMPARE(setup.count(), 1);
    QCOMPARE(setup.first().first().toBool(), complete);
    QCOMPARE(component.setupComplete(), complete);

    // Dropping the controller brings back the complete state, also after the uncalibrated row had
    // made it false.
    joysticks.choose(nullptr);
    QVERIFY(!component.enabled());
    QVERIFY(component.setupComplete());
}

void JoystickComponentTest::calibrationIsFollowedOnce()
{
    JoystickTestHost host;
    Controllers joysticks;
    Joystick* joystick = joysticks.attach(4, false);
    QVERIFY(joystick);
    JoystickComponent component(&joysticks.manager);
    joysticks.choose(joystick);
    joysticks.choose(nullptr);
    joysticks.choose(joystick);   // chosen again: still one connection
    QVERIFY(!component.setupComplete());
    // Created after the three choices, so the count holds just what calibration causes. A second
    // connection left by choosing the stick again would make it 2.
    QSignalSpy setup(&component, &SetupComponent::setupCompleteChanged);
    Controllers::setCalibrated(joystick);
    QCOMPARE(setup.count(), 1);
    QCOMPARE(setup.first().first().toBool(), true);
    QVERIFY(component.setupComplete());
}

void JoystickComponentTest::herelinkUsesItsOwnPage()
{
    JoystickTestHost host;
    // Set before the component is built. The same uncalibrated four-axis stick is incomplete on
    // other hosts, so a complete state here comes from the Herelink case.
    host.herelink = true;
    Controllers joysticks;
    Joystick* joystick = joysticks.attach(4, false);
    QVERIFY(joystick);
    JoystickComponent component(&joysticks.manager);
    joysticks.choose(joystick);
    QVERIFY(component.setupComplete());
    QCOMPARE(component.setupSource(), QUrl(QStringLiteral("qrc:/qml/CustomJoystickConfig.qml")));
    // Not followed there: calibration does not decide the state.
    QSignalSpy setup(&component, &SetupComponent::setupCompleteChanged);
    Controllers::setCalibrated(joystick);
    QCOMPARE(setup.count(), 0);
}

// The signal's argument says whether this station is the controller: false unlocks setup while
// armed and flying, true locks it again. Two changes give a count of 2 on both spies.
void JoystickComponentTest::usableInFlightWhileAnotherStationControls()
{
    JoystickTestHost host;
    JoystickComponent component(nullptr);
    QVERIFY(!component.allowSetupWhileArmed());
    QVERIFY(!component.allowSetupWhileFlying());
    QSignalSpy armed(&component, &SetupComponent::allowSetupWhileArmedChanged);
    QSignalSpy flying(&component, &SetupComponent::allowSetupWhileFlyingChanged);
    emit host.controller.changed(false);
    QVERIFY(component.allowSetupWhileArmed());
    QVERIFY(component.allowSetupWhileFlying());
    emit host.controller.changed(true);
    QVERIFY(!component.allowSetupWhileArmed());
    QVERIFY(!component.allowSetupWhileFlying());
    QCOMPARE(armed.count(), 2);
    QCOMPARE(flying.count(), 2);
}

void JoystickComponentTest::withoutHandoverItStaysLocked()
{
    JoystickTestHost host;
    host.handover = false;
    // The expected warning is registered before construction, because the constructor prints it.
    // Qt Test also fails the test if the message never comes.
    QTest::ignoreMessage(QtWarningMsg, "JoystickComponent::JoystickComponent: failed to connect to MultiGCSManager::isControllerChanged.");
    JoystickComponent component(nullptr);
    // Nothing is connected, so the notice that would otherwise unlock the page has no effect.
    emit host.controller.changed(false);
    QVERIFY(!component.allowSetupWhileArmed());
}

QTEST_GUILESS_MAIN(JoystickComponentTest)
#include "tst_JoystickComponent.moc"
