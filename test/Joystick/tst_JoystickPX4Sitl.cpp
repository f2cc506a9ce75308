// A game controller flies the PX4 autopilot kit: an SDL virtual pad's sticks reach
// the autopilot's manual-control input in Position mode, its buttons arm the vehicle
// and switch its mode, and the vehicle moves with the pitch stick and stops when it is
// let go.

#include <QRegularExpression>
#include <QtTest>

#include "CustomFirmwarePlugin.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "JoystickTestSupport.h"
#include "Px4KitVehicle.h"
#include "VehicleTestSupport.h"
#include "VirtualPad.h"

#include <cmath>

namespace {

// The autopilot's current manual-control set point, by field.
QMap<QString, double> manualControlSetpoint(const Px4Kit& kit)
{
    const QString text = kit.command(QStringLiteral("listener"), { QStringLiteral("manual_control_setpoint") });
    QMap<QString, double> fields;
    static const QRegularExpression line(QStringLiteral("^\\s*(roll|pitch|yaw|throttle|data_source):\\s*(-?[0-9.]+)"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        fields.insert(match.captured(1), match.captured(2).toDouble());
    }
    return fields;
}

bool near(double a, double b) { return std::fabs(a - b) < 0.02; }

} // namespace

class JoystickPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void padFliesTheKit();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void JoystickPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

void JoystickPX4SitlTest::padFliesTheKit()
{
    PX4KIT_IN_OWN_NAMESPACE(360000);
    QVERIFY2(JoystickSDL::init(), SDL_GetError());

    VehicleFixture f;
    Vehicle* vehicle = startKitVehicle(f, *_kit);
    if (!vehicle) {
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->isValid(), 120000);

    // The test pad as a game controller, centred (throttle at half: hold altitude).
    QSettings().setValue(QStringLiteral("Joysticks/Skyloom Pad/Enabled"), true);
    VirtualPad pad;
    QVERIFY2(pad.attach(QStringLiteral("Skyloom Pad")), SDL_GetError());
    Discovered found(&f.manager);
    JoystickSDL* joystick = found["Skyloom Pad"];
    QVERIFY(joystick && joystick->isGamePad() && joystick->enabled());
    joystick->startPolling(vehicle);
    QVERIFY(joystick->isRunning());

    WAIT_UNTIL(vehicle->canArm() && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 120000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    QTest::qWait(2000);
    // Buttons: A arms, B asks for Position mode (a flight mode the vehicle offers).
    QVERIFY2(vehicle->joystickFlightModes().contains(QStringLiteral("Position")),
             qPrintable(vehicle->joystickFlightModes().join(QLatin1Char(','))));
    joystick->setButtonAction(0, QStringLiteral("Arm"), true);
    joystick->setButtonAction(1, QStringLiteral("Position"), true);
    pad.setButton(0, true);
    QTest::qWait(200);
    pad.setButton(0, false);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 10000);
    vehicle->firmwarePlugin()->guidedModeTakeoff(vehicle, vehicle->altitudeAMSL()->rawValue().toDouble() + 2.5, qQNaN(), qQNaN());
    // The kit's simulated climb runs slower when the machine is busy.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble() > 2.0, 90000);

    pad.setButton(1, true);
    QTest::qWait(200);
    pad.setButton(1, false);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Position"), 10000);

    // Right stick: pitch 0.7 forward, roll 0.3 left; left stick: throttle 0.6 of its
    // travel, yaw 0.2 right. The vertical axes are reversed on a game pad.
    pad.setAxis(3, -22938);
    pad.setAxis(2, -9831);
    pad.setAxis(1, -19661);
    pad.setAxis(0, 6554);
    QMap<QString, double> setpoint;
    for (int i = 0; i < 20; ++i) {
        setpoint = manualControlSetpoint(*_kit);
        if (near(setpoint.value("pitch"), 0.7) && near(setpoint.value("roll"), -0.3)) {
            break;
        }
        QTest::qWait(500);
    }
    qInfo() << "The autopilot's manual control:" << setpoint;
    QVERIFY(near(setpoint.value("pitch"), 0.7));
    QVERIFY(near(setpoint.value("roll"), -0.3));
    QVERIFY(near(setpoint.value("throttle"), 0.6));
    QVERIFY(near(setpoint.value("yaw"), 0.2));

    // Only the pitch stick: the vehicle goes.
    pad.setAxis(2, 0);
    pad.setAxis(1, 0);
    pad.setAxis(0, 0);
    QTest::qWait(1000);
    const QGeoCoordinate start = vehicle->coordinate();
    QTest::qWait(4000);
    const double moved = vehicle->coordinate().distanceTo(start);
    qInfo() << "Moved with the pitch stick held:" << moved << "m";
    QVERIFY2(moved > 4.0, qPrintable(QString::number(moved)));

    // Let go: it stops.
    pad.setAxis(3, 0);
    QTest::qWait(6000);
    const QGeoCoordinate stopped = vehicle->coordinate();
    QTest::qWait(2000);
    const double drift = vehicle->coordinate().distanceTo(stopped);
    qInfo() << "Moved after the stick was let go:" << drift << "m";
    QVERIFY2(drift < 1.5, qPrintable(QString::number(drift)));

    joystick->stopPolling();
    QTRY_VERIFY(!joystick->isRunning());
    _kit->stop();
}

QTEST_GUILESS_MAIN(JoystickPX4SitlTest)
#include "tst_JoystickPX4Sitl.moc"
