// The keyboard flies the PX4 autopilot kit: keys bound in the key list arm it and ask
// for Position mode; W held in the window reaches the autopilot's manual-control input
// as full forward pitch and moves the vehicle; its release stops it; a mode change
// while W is held leaves the sticks neutral.

#include <QQuickWindow>
#include <QRegularExpression>
#include <QtTest>

#include "CustomFirmwarePlugin.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "KeyboardButtonListControl.h"
#include "KeyboardInputManager.h"
#include "KeyboardManualControl.h"
#include "Px4KitVehicle.h"
#include "VehicleTestSupport.h"

#include <cmath>

namespace {

QMap<QString, double> manualControlSetpoint(const Px4Kit& kit)
{
    const QString text = kit.command(QStringLiteral("listener"), { QStringLiteral("manual_control_setpoint") });
    QMap<QString, double> fields;
    static const QRegularExpression line(QStringLiteral("^\\s*(roll|pitch|yaw|throttle):\\s*(-?[0-9.]+)"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        fields.insert(match.captured(1), match.captured(2).toDouble());
    }
    return fields;
}

bool near(double a, double b) { return std::fabs(a - b) < 0.02; }

// Polls the autopilot until its pitch input is the one wanted (or ten seconds passed).
QMap<QString, double> waitForPitch(const Px4Kit& kit, double pitch)
{
    QMap<QString, double> setpoint;
    for (int i = 0; i < 20; ++i) {
        setpoint = manualControlSetpoint(kit);
        if (near(setpoint.value("pitch"), pitch)) {
            break;
        }
        QTest::qWait(500);
    }
    return setpoint;
}

// What the autopilot and the station make of the flight, for a failure message.
QString flightState(const Px4Kit& kit, Vehicle* vehicle)
{
    const QString status = kit.command(QStringLiteral("listener"), { QStringLiteral("vehicle_status") });
    const QString local = kit.command(QStringLiteral("listener"), { QStringLiteral("vehicle_local_position") });
    static const QRegularExpression wanted(QStringLiteral("^\\s*(nav_state|arming_state|vx|vy|vz|z|xy_valid):.*$"),
                                           QRegularExpression::MultilineOption);
    QStringList lines { QStringLiteral("station: mode %1, flying %2, relative altitude %3")
                            .arg(vehicle->flightMode())
                            .arg(vehicle->flying())
                            .arg(vehicle->altitudeRelative()->rawValue().toDouble()) };
    for (const QString& text : { status, local }) {
        auto it = wanted.globalMatch(text);
        while (it.hasNext()) {
            lines << it.next().captured(0).trimmed();
        }
    }
    return lines.join(QStringLiteral("; "));
}

} // namespace

class KeyboardPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyboardFliesTheKit();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void KeyboardPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void KeyboardPX4SitlTest::keyboardFliesTheKit()
{
    PX4KIT_IN_OWN_NAMESPACE(360000);

    VehicleFixture f;
    Vehicle* vehicle = startKitVehicle(f, *_kit);
    if (!vehicle) {
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->isValid(), 120000);

    KeyboardInputManager keyboard(nullptr, nullptr);
    keyboard.init();
    auto* manual = static_cast<KeyboardManualControl*>(keyboard.getKeyboardControlByIndex(BasicVehicleControl::MANUAL_CONTROL_KB));
    auto* keys = static_cast<KeyboardButtonListControl*>(keyboard.getKeyboardControlByIndex(BasicVehicleControl::BUTTON_MAPPING_LIST_KB));
    manual->connectToActiveVehicle(vehicle);
    keys->connectToActiveVehicle(vehicle);
    manual->setActive(true);
    keys->setActive(true);
    QQuickWindow window;
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    keyboard.setupEventFilter(true, &window);

    // B arms, P asks for Position mode.
    keys->newKeyboardKey();
    keys->newKeyboardKey();
    QCOMPARE(keys->updateKeyboardKey('B' - 32, 'B' - 32, QStringLiteral("Arm")), QString());
    QCOMPARE(keys->updateKeyboardKey('C' - 32, 'P' - 32, QStringLiteral("Position")), QString());

    WAIT_UNTIL(vehicle->canArm() && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 120000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QTest::qWait(2000);
    QTest::keyClick(&window, Qt::Key_B);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    // Ten metres up: on a machine loaded by other simulations the simulated quad, pitched
    // fully forward, sinks while it speeds up, and from 2.5 m it met the ground within 5 m.
    vehicle->firmwarePlugin()->guidedModeTakeoff(vehicle, vehicle->altitudeAMSL()->rawValue().toDouble() + 10.0, qQNaN(), qQNaN());
    // The take-off done: in the air and holding. Before the estimate has settled the
    // relative altitude can pass a few metres on the ground, and in Position mode a vehicle
    // on the ground stays there with the throttle centred.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->flying() && vehicle->altitudeRelative()->rawValue().toDouble() > 8.0
                                 && vehicle->flightMode() == vehicle->pauseFlightMode(),
                             90000);
    QTest::keyClick(&window, Qt::Key_P);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Position"), 10000);
    QTRY_VERIFY(manual->manualFlightMode());

    // W held: full forward pitch, throttle at half (hold altitude); the vehicle goes.
    QTest::keyPress(&window, Qt::Key_W);
    QMap<QString, double> setpoint = waitForPitch(*_kit, 1.0);
    qInfo() << "The autopilot's manual control with W held:" << setpoint;
    QVERIFY(near(setpoint.value("pitch"), 1.0));
    QVERIFY(near(setpoint.value("roll"), 0.0));
    QVERIFY(near(setpoint.value("throttle"), 0.0));
    // The simulation keeps its own time on a busy machine: wait for the distance, not a time.
    const QGeoCoordinate start = vehicle->coordinate();
    QTRY_VERIFY2_WITH_TIMEOUT(vehicle->coordinate().distanceTo(start) > 5.0, qPrintable(flightState(*_kit, vehicle)), 60000);
    qInfo() << "Moved with W held:" << vehicle->coordinate().distanceTo(start) << "m";

    // Released: neutral, and it comes to a stop.
    QTest::keyRelease(&window, Qt::Key_W);
    setpoint = waitForPitch(*_kit, 0.0);
    QVERIFY(near(setpoint.value("pitch"), 0.0));
    double drift = 0;
    for (int i = 0; i < 10; ++i) {
        const QGeoCoordinate before = vehicle->coordinate();
        QTest::qWait(2000);
        drift = vehicle->coordinate().distanceTo(before);
        if (drift < 1.0) {
            break;
        }
    }
    qInfo() << "Moved in 2 s after W was let go:" << drift << "m";
    QVERIFY2(drift < 1.0, qPrintable(QString::number(drift)));

    // W held while the mode goes to Hold and back: the sticks stay neutral. The autopilot's
    // own take-over by stick movement is off here: it would answer the release of the
    // sticks that this checks by going back to Position before Hold was seen.
    const QString overrideRefused = _kit->setParameter(QStringLiteral("COM_RC_OVERRIDE"), QStringLiteral("0"));
    QVERIFY2(overrideRefused.isEmpty(), qPrintable(overrideRefused));
    QTest::keyPress(&window, Qt::Key_W);
    QVERIFY(near(waitForPitch(*_kit, 1.0).value("pitch"), 1.0));
    vehicle->setFlightMode(QStringLiteral("Hold"));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Hold"), 10000);
    QTest::keyClick(&window, Qt::Key_P);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Position"), 10000);
    QTest::qWait(1000);
    QVERIFY(near(manualControlSetpoint(*_kit).value("pitch"), 0.0));
    QTest::keyRelease(&window, Qt::Key_W);

    keyboard.setupEventFilter(false, &window);
    _kit->stop();
}

QTEST_MAIN(KeyboardPX4SitlTest)
#include "tst_KeyboardPX4Sitl.moc"
