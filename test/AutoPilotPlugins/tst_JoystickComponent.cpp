// The joystick setup page's state: enabled by a chosen controller, set up when the
// controller is calibrated or has no axes, usable in flight while another station
// controls the vehicle.

#include "JoystickComponent.h"
#include "Joystick/Joystick.h"
#include "VehicleTestSupport.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

class TestJoystick : public Joystick
{
public:
    TestJoystick(int axes, bool calibrated) : _axes(axes), _calibrated(calibrated) {}
    bool calibrated() const override { return _calibrated; }
    int  axisCount() const override { return _axes; }
    void setCalibrated(bool calibrated)
    {
        _calibrated = calibrated;
        emit calibratedChanged(calibrated);
    }

private:
    int  _axes;
    bool _calibrated;
};

class TestJoystickManager : public JoystickManager
{
public:
    Joystick* activeJoystick() const override { return _active; }
    void choose(Joystick* joystick)
    {
        _active = joystick;
        emit activeJoystickChanged(joystick);
    }

private:
    Joystick* _active = nullptr;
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
    bool connectGroundStationControllerChanged(QObject* context, std::function<void(bool)> handler) override
    {
        if (!handover) {
            return false;
        }
        QObject::connect(&controller, &Relay::changed, context, std::move(handler));
        return true;
    }

    bool  herelink = false;
    bool  handover = true;
    Relay controller;
};

} // namespace

class JoystickComponentTest : public QObject
{
    Q_OBJECT

private slots:
    void withoutAController_data();
    void withoutAController();
    void setupFollowsTheController_data();
    void setupFollowsTheController();
    void calibrationIsFollowedOnce();
    void herelinkUsesItsOwnPage();
    void usableInFlightWhileAnotherStationControls();
    void withoutHandoverItStaysLocked();
};

void JoystickComponentTest::withoutAController_data()
{
    QTest::addColumn<bool>("manager");
    QTest::newRow("no joystick service") << false;
    QTest::newRow("no controller chosen") << true;
}

void JoystickComponentTest::withoutAController()
{
    QFETCH(bool, manager);
    JoystickTestHost host;
    TestJoystickManager joysticks;
    JoystickComponent component(manager ? &joysticks : nullptr);
    QVERIFY(!component.enabled());
    QVERIFY(component.setupComplete());
    QVERIFY(component.requiresSetup());
    QCOMPARE(component.name(), QStringLiteral("Joystick"));
    QCOMPARE(component.description(), QStringLiteral("Joystick Configuration"));
    QCOMPARE(component.setupSource(), QUrl(QStringLiteral("qrc:/qml/JoystickConfig.qml")));
    QVERIFY(component.summaryQmlSource().isEmpty());
}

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
    TestJoystickManager joysticks;
    JoystickComponent component(&joysticks);
    QSignalSpy enabled(&component, &SetupComponent::enabledChanged);
    QSignalSpy setup(&component, &SetupComponent::setupCompleteChanged);
    TestJoystick joystick(axes, calibrated);
    joysticks.choose(&joystick);
    QCOMPARE(enabled.count(), 1);
    QVERIFY(component.enabled());
    QCOMPARE(setup.count(), 1);
    QCOMPARE(setup.first().first().toBool(), complete);
    QCOMPARE(component.setupComplete(), complete);

    joysticks.choose(nullptr);
    QVERIFY(!component.enabled());
    QVERIFY(component.setupComplete());
}

void JoystickComponentTest::calibrationIsFollowedOnce()
{
    JoystickTestHost host;
    TestJoystickManager joysticks;
    JoystickComponent component(&joysticks);
    TestJoystick joystick(4, false);
    joysticks.choose(&joystick);
    joysticks.choose(nullptr);
    joysticks.choose(&joystick);   // chosen again: still one connection
    QVERIFY(!component.setupComplete());
    QSignalSpy setup(&component, &SetupComponent::setupCompleteChanged);
    joystick.setCalibrated(true);
    QCOMPARE(setup.count(), 1);
    QCOMPARE(setup.first().first().toBool(), true);
    QVERIFY(component.setupComplete());
}

void JoystickComponentTest::herelinkUsesItsOwnPage()
{
    JoystickTestHost host;
    host.herelink = true;
    TestJoystickManager joysticks;
    JoystickComponent component(&joysticks);
    TestJoystick joystick(4, false);
    joysticks.choose(&joystick);
    QVERIFY(component.setupComplete());
    QCOMPARE(component.setupSource(), QUrl(QStringLiteral("qrc:/qml/CustomJoystickConfig.qml")));
    // Not followed there: calibration does not decide the state.
    QSignalSpy setup(&component, &SetupComponent::setupCompleteChanged);
    joystick.setCalibrated(true);
    QCOMPARE(setup.count(), 0);
}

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
    QTest::ignoreMessage(QtWarningMsg, "JoystickComponent::JoystickComponent: failed to connect to MultiGCSManager::isControllerChanged.");
    JoystickComponent component(nullptr);
    emit host.controller.changed(false);
    QVERIFY(!component.allowSetupWhileArmed());
}

QTEST_GUILESS_MAIN(JoystickComponentTest)
#include "tst_JoystickComponent.moc"
