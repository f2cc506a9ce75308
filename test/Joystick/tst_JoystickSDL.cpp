// SDL joysticks: what discovery makes of the attached devices, how their buttons,
// hats and axes read, and what each joystick keeps in the settings.

#include <QSignalSpy>
#include <QtTest>

#include "JoystickTestSupport.h"
#include "VirtualPad.h"

// Checks SDL joysticks without any vehicle: virtual pads are attached, discovery turns them into
// joystick objects, and the tests compare what those objects report with what the settings hold. A
// test usually attaches its pad, stores settings under the pad's name and only then builds a
// Discovered, since the settings are read when a joystick is made. The Discovered object owns the
// joysticks it found, while a direct call of discover() returns plain pointers to them. Settings
// are shared by all tests and are cleared after each one. The transmitter mode belongs to all
// joysticks together, so tests that change it put it back to 2.
class JoystickSDLTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void discoveryTellsPadsFromJoysticks_data();
    void discoveryTellsPadsFromJoysticks();
    void identicalDevicesGetNumberedNames();
    void knownDevicesKeepTheirObject();
    void identicalDevicesKeepTheirObjects();
    void noDeviceGivesAnEmptyMap();
    void hatsAndButtonsReadAsButtons();
    void calibrationModeStreamsRawAxesOnly();
    void rangeAdjustment_data();
    void rangeAdjustment();
    void storedAxesFollowTheTransmitterMode();
    void transmitterModeChangeKeepsStoredLayout();
    void badSettingsLeaveItUncalibrated_data();
    void badSettingsLeaveItUncalibrated();
    void outOfRangeValuesKeepTheCalibration_data();
    void outOfRangeValuesKeepTheCalibration();
    void gamePadComesUpWithItsDefaults();
    void axisFrequencyIsBounded_data();
    void axisFrequencyIsBounded();
    void throttleModeOneEndsTheAccumulator();
    void auxAssignmentMovesBetweenAxes();

private:
    static void storeJoystick(const QString& name, const QVariantMap& values);
    static QVariant storedValue(const QString& name, const QString& key);

    // Built with the test object, so before initTestCase(), and destroyed after the last test. No
    // test uses it directly.
    JoystickTestEnvironment _environment;
};

namespace {

// A default Shape is a game controller, so the flag has to be cleared to get a plain joystick. The
// default ids are not among those the discovery table lists as TBS.
VirtualPad::Shape plainStick(int axes = 6, int buttons = 10, int hats = 1, uint16_t vendor = 0x1234, uint16_t product = 0x5678)
{
    VirtualPad::Shape shape;
    shape.gameController = false;
    shape.axes = axes;
    shape.buttons = buttons;
    shape.hats = hats;
    shape.vendor = vendor;
    shape.product = product;
    return shape;
}

} // namespace

void JoystickSDLTest::initTestCase()
{
    QVERIFY2(JoystickSDL::init(), SDL_GetError());
}

// Setters such as setAxisFrequency() write to the settings, so even tests that store nothing
// themselves leave keys behind. Qt Test calls this after each data row too.
void JoystickSDLTest::cleanup()
{
    JoystickTestEnvironment::clearSettings();
}

// Writes just the keys it is given and adds no defaults. Tests can therefore store incomplete or
// unusable layouts.
void JoystickSDLTest::storeJoystick(const QString& name, const QVariantMap& values)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks"));
    settings.beginGroup(name);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
}

// Gives an invalid QVariant for a missing key. Tests use isValid() to tell a removed key from a
// stored 0, which toInt() alone would not show.
QVariant JoystickSDLTest::storedValue(const QString& name, const QString& key)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks"));
    settings.beginGroup(name);
    return settings.value(key);
}

// The first columns describe the attached device and the others what discovery must report. The
// device has 6 axes and 1 hat in each row, so an expected 4 axes and 0 hats means that a fixed
// layout replaced SDL's counts.
void JoystickSDLTest::discoveryTellsPadsFromJoysticks_data()
{
    QTest::addColumn<bool>("gameController");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isGamePad");
    QTest::addColumn<int>("axes");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("hats");
    QTest::addColumn<int>("listedVendor");
    QTest::addColumn<bool>("tbs");

    // A game controller has SDL's fixed layout and no USB ids, whatever it is.
    QTest::newRow("game controller with TBS ids") << true << 0x1209 << 0x4F54 << "Pad" << true << 4 << 21 << 0 << 0 << false;
    // The TBS radio read as a joystick: its fixed layout, whatever SDL counts.
    QTest::newRow("TBS joystick") << false << 0x1209 << 0x4F54 << "Radio" << false << 4 << 21 << 0 << 0x1209 << true;
    // This id pair also counts as TBS, but the device keeps its own 6 axes, 10 buttons and 1 hat.
    // The fixed layout goes with the first pair only.
    QTest::newRow("second TBS id, own counts") << false << 0x04D8 << 0x5710 << "Radio 2" << false << 6 << 10 << 1 << 0x04D8 << true;
    QTest::newRow("plain joystick") << false << 0x1234 << 0x5678 << "Stick" << false << 6 << 10 << 1 << 0x1234 << false;
    // Named exactly so, a game controller is read as a joystick; other letter case is not.
    QTest::newRow("Logitech Extreme 3D") << true << 0x1234 << 0x5678 << "Logitech Extreme 3D" << false << 6 << 21 << 1 << 0x1234 << false;
    QTest::newRow("logitech extreme 3d") << true << 0x1234 << 0x5678 << "logitech extreme 3d" << true << 4 << 21 << 0 << 0 << false;
}

void JoystickSDLTest::discoveryTellsPadsFromJoysticks()
{
    QFETCH(bool, gameController);
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, name);
    QFETCH(bool, isGamePad);
    QFETCH(int, axes);
    QFETCH(int, buttons);
    QFETCH(int, hats);
    QFETCH(int, listedVendor);
    QFETCH(bool, tbs);

    VirtualPad pad;
    // The button count follows the kind of device: 21 for a game controller, 10 for a joystick.
    // That is why the Logitech row, read as a joystick, still expects 21.
    VirtualPad::Shape shape = plainStick(6, gameController ? 21 : 10, 1, static_cast<uint16_t>(vendor), static_cast<uint16_t>(product));
    shape.gameController = gameController;
    QVERIFY2(pad.attach(name, shape), SDL_GetError());

    Discovered found;
    QCOMPARE(found.map.keys(), QStringList({ name }));
    JoystickSDL* joystick = found[name];
    QCOMPARE(joystick->isGamePad(), isGamePad);
    QCOMPARE(joystick->requiresCalibration(), !isGamePad);
    QCOMPARE(joystick->axisCount(), axes);
    QCOMPARE(joystick->buttonCount(), buttons);
    QCOMPARE(joystick->hatCount(), hats);
    // Each hat counts as four buttons, one per direction. The plain joystick has 10 + 4 × 1 = 14.
    QCOMPARE(joystick->totalButtonCount(), buttons + 4 * hats);
    QCOMPARE(joystick->vendorId(), listedVendor);
    QCOMPARE(joystick->isTBSController(), tbs);
}

void JoystickSDLTest::identicalDevicesGetNumberedNames()
{
    VirtualPad a, b, c;
    QVERIFY(a.attach(QStringLiteral("Twin"), plainStick()));
    QVERIFY(b.attach(QStringLiteral("Twin"), plainStick()));
    QVERIFY(c.attach(QStringLiteral("Twin"), plainStick()));
    Discovered found;
    // The first device keeps the bare name and numbering starts at 1 with the second. QMap sorts
    // its keys, so this comparison does not show which device was found first.
    QCOMPARE(found.map.keys(), QStringList({ "Twin", "Twin 1", "Twin 2" }));
    // Each name is its own joystick, with its own settings group.
    QCOMPARE(found["Twin 1"]->name(), QStringLiteral("Twin 1"));
    QVERIFY(found["Twin"] != found["Twin 1"]);
}

void JoystickSDLTest::knownDevicesKeepTheirObject()
{
    VirtualPad first, second;
    QVERIFY(first.attach(QStringLiteral("First"), plainStick()));
    QVERIFY(second.attach(QStringLiteral("Second"), plainStick()));

    // On the heap so that the test decides when the joysticks are deleted, which must be after the
    // second discovery has been checked.
    auto* found = new Discovered;
    JoystickSDL* secondJoystick = (*found)["Second"];
    QVERIFY(secondJoystick);
    QCOMPARE(secondJoystick->index(), 1);

    // The first goes: SDL renumbers, the second keeps its object with the new index.
    first.detach();
    // A plain map, not a second Discovered: `found` already owns the joystick, and two owners
    // would delete it twice.
    QMap<QString, Joystick*> again = JoystickSDL::discover(nullptr);
    QCOMPARE(again.keys(), QStringList({ "Second" }));
    // The cast is needed because QCOMPARE wants both sides to have the same type.
    QCOMPARE(again.value("Second"), static_cast<Joystick*>(secondJoystick));
    QCOMPARE(secondJoystick->index(), 0);
    delete found;   // both objects; the map of the second pass held one of them
}

// Two devices of one name: each keeps its object (and its SDL handle) from one discovery
// to the next, the second under its numbered name too.
void JoystickSDLTest::identicalDevicesKeepTheirObjects()
{
    VirtualPad a, b;
    QVERIFY(a.attach(QStringLiteral("Twin"), plainStick()));
    QVERIFY(b.attach(QStringLiteral("Twin"), plainStick()));
    Discovered found;
    QCOMPARE(found.map.keys(), QStringList({ "Twin", "Twin 1" }));
    const QMap<QString, Joystick*> again = JoystickSDL::discover(nullptr);
    QCOMPARE(again.keys(), QStringList({ "Twin", "Twin 1" }));
    QCOMPARE(again.value("Twin"), found.map.value("Twin"));
    QCOMPARE(again.value("Twin 1"), found.map.value("Twin 1"));
    // The second discovery must not have changed the index: "Twin 1" is still SDL's second device.
    QCOMPARE(found["Twin 1"]->index(), 1);
}

// Holds only while no device is attached, so the pads of earlier tests must be gone by now.
void JoystickSDLTest::noDeviceGivesAnEmptyMap()
{
    Discovered found;
    QVERIFY(found.map.isEmpty());
}

void JoystickSDLTest::hatsAndButtonsReadAsButtons()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Hat stick"), plainStick(4, 10, 1)));
    Discovered found;
    JoystickSDL* joystick = found["Hat stick"];
    QVERIFY(joystick);

    // Calibration mode starts polling without a vehicle, which lets the test read live buttons
    // from the pad alone.
    joystick->setCalibrationMode(true);
    // A diagonal is two directions at once. With 10 plain buttons, up is button 10 and right is
    // button 13, while down (11) and left (12) stay released.
    pad.setHat(0, SDL_HAT_RIGHTUP);
    pad.setButton(3, true);
    // Hat directions follow the plain buttons: up, down, left, right.
    QTRY_VERIFY(joystick->buttonPressed(10 + 0));
    QVERIFY(joystick->buttonPressed(10 + 3));
    QVERIFY(!joystick->buttonPressed(10 + 1));
    QVERIFY(!joystick->buttonPressed(10 + 2));
    QVERIFY(joystick->buttonPressed(3));
    // Ten buttons and one hat give indices 0 to 13. An index beyond them reads as not pressed.
    QVERIFY(!joystick->buttonPressed(14));     // past the last hat button

    pad.setHat(0, SDL_HAT_CENTERED);
    pad.setButton(3, false);
    QTRY_VERIFY(!joystick->buttonPressed(10));
    QVERIFY(!joystick->buttonPressed(3));
    joystick->setCalibrationMode(false);
    QTRY_VERIFY(!joystick->isRunning());
}

void JoystickSDLTest::calibrationModeStreamsRawAxesOnly()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Raw"), plainStick(4, 4, 0)));
    Discovered found;
    JoystickSDL* joystick = found["Raw"];
    // The four functions are assigned and the joystick is enabled, so a missing layout cannot be
    // the reason why no axisValues signal arrives.
    joystick->setFunctionAxis(Joystick::rollFunction, 0);
    joystick->setFunctionAxis(Joystick::pitchFunction, 1);
    joystick->setFunctionAxis(Joystick::yawFunction, 2);
    joystick->setFunctionAxis(Joystick::throttleFunction, 3);
    joystick->enable(true);

    // The queued connections deliver to this object's thread, so `raw` and `values` are touched
    // only by the test's own event loop.
    QObject receiver;
    QList<QPair<int, int>> raw;
    int values = 0;
    connect(joystick, &Joystick::rawAxisValueChanged, &receiver, [&](int axis, int value) { raw << qMakePair(axis, value); },
            Qt::QueuedConnection);
    connect(joystick, &Joystick::axisValues, &receiver, [&](float, float, float, float) { ++values; }, Qt::QueuedConnection);

    pad.setAxis(2, 12345);
    joystick->setCalibrationMode(true);
    QVERIFY(joystick->isRunning());
    // The value arrives exactly as it was set on the device, neither scaled nor centred.
    QTRY_VERIFY(raw.contains(qMakePair(2, 12345)));
    // Gives axisValues time to show up. At the default 25 Hz, 150 ms would hold three periods of
    // 40 ms.
    QTest::qWait(150);
    QCOMPARE(values, 0);

    // Leaving calibration mode stops the polling it started.
    joystick->setCalibrationMode(false);
    QTRY_VERIFY(!joystick->isRunning());
}

void JoystickSDLTest::rangeAdjustment_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("center");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("deadband");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("withDeadband");
    QTest::addColumn<float>("expected");

    QTest::newRow("inside the dead band") << 100 << -32767 << 0 << 32767 << 100 << false << true << 0.f;
    // The travel left after the dead band is stretched to full scale: (32767 - 100) / (32767 -
    // 100) = 1. Full stick still gives full output.
    QTest::newRow("full past the dead band") << 32767 << -32767 << 0 << 32767 << 100 << false << true << 1.f;
    // The band of 100 is stored but not asked for, so the value is simply 100 / 32767, about
    // 0.003.
    QTest::newRow("dead band not applied") << 100 << -32767 << 0 << 32767 << 100 << false << false << 100.f / 32767;
    // Each side is scaled by its own length. From centre down to the minimum that is 32000, so
    // -16000 gives -0.5.
    QTest::newRow("half down") << -16000 << -32000 << 0 << 32000 << 0 << false << false << -0.5f;
    QTest::newRow("reversed at maximum") << 32767 << -32767 << 0 << 32767 << 0 << true << false << -1.f;
    QTest::newRow("off-centre trim") << 1000 << -32767 << 1000 << 32767 << 0 << false << false << 0.f;
    // 32767 / 20000 would be 1.64. The result is held at 1.
    QTest::newRow("beyond the calibrated maximum") << 32767 << -20000 << 0 << 20000 << 0 << false << false << 1.f;
    // A calibration without length on one side never yields NaN or infinity.
    QTest::newRow("centre at the maximum") << 32767 << -32767 << 32767 << 32767 << 0 << false << false << 0.f;
    QTest::newRow("centre at the minimum") << -32767 << -32767 << -32767 << 32767 << 0 << false << false << 0.f;
    // The side is 32767 long and so is the band, which leaves a length of 0 to divide by. The
    // result must be 0.
    QTest::newRow("dead band as wide as the side") << 32767 << -32767 << 0 << 32767 << 32767 << false << true << 0.f;
    // Here the length left is 1000 - 5000, which is negative. The result must be 0 and not a value
    // of the wrong sign.
    QTest::newRow("dead band wider than the side") << 32767 << -32767 << 0 << 1000 << 5000 << false << true << 0.f;
}

// adjustRange() is static and works on the calibration passed in, so no pad or joystick is needed.
void JoystickSDLTest::rangeAdjustment()
{
    QFETCH(int, value);
    QFETCH(int, min);
    QFETCH(int, center);
    QFETCH(int, max);
    QFETCH(int, deadband);
    QFETCH(bool, reversed);
    QFETCH(bool, withDeadband);
    QFETCH(float, expected);
    Joystick::Calibration_t calibration;
    calibration.min = min;
    calibration.center = center;
    calibration.max = max;
    calibration.deadband = deadband;
    calibration.reversed = reversed;
    const float result = Joystick::adjustRange(value, calibration, withDeadband);
    // Checked on its own so that a division by zero is reported as such and not as a plain
    // mismatch.
    QVERIFY(std::isfinite(result));
    // The tolerance of 0.0001 is well below 100 / 32767, about 0.003, so the row without a dead
    // band is still told apart from 0.
    QVERIFY2(std::fabs(result - expected) < 1e-4f, qPrintable(QString::number(result)));
}

void JoystickSDLTest::storedAxesFollowTheTransmitterMode()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Moded"), plainStick(4, 4, 0)));
    // The axes in the settings are in mode 2's layout, whatever mode is in force. Here pitch is on
    // axis 3 and throttle on axis 1.
    storeJoystick(QStringLiteral("Moded"), { { "RollAxis", 2 }, { "PitchAxis", 3 }, { "YawAxis", 0 }, { "ThrottleAxis", 1 },
                                             { "Calibrated4", true } });
    {
        // The inner block ends this Discovered and its joystick. Without that, the next discovery
        // would hand back the same object and the settings would not be read again.
        Discovered found;
        JoystickSDL* joystick = found["Moded"];
        QVERIFY(joystick->calibrated());
        QCOMPARE(joystick->getTXMode(), 2);
        QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 3);
        joystick->setTXMode(1);
        // In memory the layout is mode 1's: pitch and throttle change places.
        QCOMPARE(joystick->getFunctionAxis(Joystick::rollFunction), 2);
        QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 1);
        QCOMPARE(joystick->getFunctionAxis(Joystick::yawFunction), 0);
        QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 3);
    }
    // A joystick made while mode 1 holds reads the mode-2 file into mode 1's layout.
    Discovered again;
    JoystickSDL* joystick = again["Moded"];
    QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 1);
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 3);
    // Changes the layout back, pitch to axis 3, and leaves mode 2 in force for the tests that
    // follow.
    joystick->setTXMode(2);
    QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 3);
}

void JoystickSDLTest::transmitterModeChangeKeepsStoredLayout()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Keys"), plainStick(4, 4, 0)));
    storeJoystick(QStringLiteral("Keys"), { { "RollAxis", 2 }, { "PitchAxis", 3 }, { "YawAxis", 0 }, { "ThrottleAxis", 1 },
                                            { "Calibrated4", true } });
    Discovered found;
    JoystickSDL* joystick = found["Keys"];
    joystick->setTXMode(1);
    QSettings settings;
    // The mode is stored directly under "Joysticks", without a device name: it holds for all
    // joysticks.
    QCOMPARE(settings.value(QStringLiteral("Joysticks/") + Joystick::txModeSettingsKey()).toInt(), 1);
    // The stored axes must not move with the mode. Loading converts them from mode 2's layout, so
    // axes saved in mode 1's layout would be swapped a second time at the next load.
    QCOMPARE(storedValue("Keys", "PitchAxis").toInt(), 3);
    QCOMPARE(storedValue("Keys", "ThrottleAxis").toInt(), 1);

    // Has to come before the call that warns. Qt Test also fails the test if the announced message
    // never appears, so this checks the warning itself.
    QTest::ignoreMessage(QtWarningMsg, "Invalid mode: 5");
    joystick->setTXMode(5);
    QCOMPARE(joystick->getTXMode(), 1);
    // Later tests expect mode 2's layout. In mode 1, outOfRangeValuesKeepTheCalibration() would
    // find the throttle on axis 3 and not on axis 1.
    joystick->setTXMode(2);
}

void JoystickSDLTest::badSettingsLeaveItUncalibrated_data()
{
    QTest::addColumn<QVariantMap>("stored");
    const QVariantMap good { { "RollAxis", 2 }, { "PitchAxis", 3 }, { "YawAxis", 0 }, { "ThrottleAxis", 1 }, { "Calibrated4", true } };
    QVariantMap three = good;
    // -1 stands for a function without an axis, so only three of the four functions are assigned.
    three["ThrottleAxis"] = -1;
    QVariantMap beyond = good;
    // The device has four axes, numbered 0 to 3, so 4 is the first index past its end.
    beyond["ThrottleAxis"] = 4;
    QVariantMap text = good;
    text["Axis2Min"] = "low";
    QVariantMap mode = good;
    // Text is refused here, while a number outside the range, such as 2, is tolerated in
    // outOfRangeValuesKeepTheCalibration().
    mode["ThrottleMode"] = "down";
    QTest::newRow("three functions") << three;
    QTest::newRow("axis beyond the device") << beyond;
    QTest::newRow("text for a number") << text;
    QTest::newRow("throttle mode as text") << mode;
}

void JoystickSDLTest::badSettingsLeaveItUncalibrated()
{
    QFETCH(QVariantMap, stored);
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Bad"), plainStick(4, 4, 0)));
    storeJoystick(QStringLiteral("Bad"), stored);
    Discovered found;
    QVERIFY(!found["Bad"]->calibrated());
    // The verdict also reaches the settings: the key was stored as true and no longer reads so
    // after discovery.
    QCOMPARE(storedValue("Bad", "Calibrated4").toBool(), false);
}

void JoystickSDLTest::outOfRangeValuesKeepTheCalibration_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("throttle mode 2") << QStringLiteral("ThrottleMode") << QVariant(2);
    QTest::newRow("throttle mode -1") << QStringLiteral("ThrottleMode") << QVariant(-1);
    QTest::newRow("axis frequency 0") << QStringLiteral("AxisFrequency") << QVariant(0.0);
    QTest::newRow("axis frequency 500") << QStringLiteral("AxisFrequency") << QVariant(500.0);
    QTest::newRow("gimbal pitch axis -5") << QStringLiteral("GimbalPitchAxis") << QVariant(-5);
}

void JoystickSDLTest::outOfRangeValuesKeepTheCalibration()
{
    // Numbers the program never writes, but numbers: the calibration stays, and the
    // joystick uses the nearest value it knows.
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Odd"), plainStick(4, 4, 0)));
    QVariantMap stored { { "RollAxis", 2 }, { "PitchAxis", 3 }, { "YawAxis", 0 }, { "ThrottleAxis", 1 },
                         { "Calibrated4", true } };
    // Adds one odd value to an otherwise good layout, so a lost calibration could only come from
    // that value.
    stored[key] = value;
    storeJoystick(QStringLiteral("Odd"), stored);
    Discovered found;
    JoystickSDL* joystick = found["Odd"];
    QVERIFY(joystick->calibrated());
    QCOMPARE(storedValue("Odd", "Calibrated4").toBool(), true);
    QCOMPARE(joystick->getFunctionAxis(Joystick::rollFunction), 2);
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 1);
    // These checks run for each row. Both stored modes, 2 and -1, end as mode 1, and rows that
    // store no mode read 1 as well.
    QCOMPARE(joystick->throttleMode(), 1);
    // The stored 0 and 500 must both end inside the limits that setAxisFrequency() keeps, 0.25 to
    // 50.
    QVERIFY(joystick->axisFrequency() >= 0.25f && joystick->axisFrequency() <= 50.f);
    // The stored -5 becomes -1, the value for no axis. The other rows have no gimbal axis and read
    // -1 too.
    QCOMPARE(joystick->getFunctionAxis(Joystick::gimbalPitchFunction), -1);
}

void JoystickSDLTest::gamePadComesUpWithItsDefaults()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Game pad"), VirtualPad::Shape()));
    // These settings contradict a game pad's layout on purpose: roll on axis 0 where the pad has
    // it on 2, a narrow minimum for axis 0, and axis 1 not reversed. The checks below expect none
    // of them to win.
    storeJoystick(QStringLiteral("Game pad"), { { "RollAxis", 0 }, { "PitchAxis", 1 }, { "YawAxis", 2 }, { "ThrottleAxis", 3 },
                                                { "Calibrated4", true }, { "Axis0Min", -100 }, { "Axis1Rev", false } });
    Discovered found;
    JoystickSDL* joystick = found["Game pad"];
    QVERIFY(joystick->isGamePad());
    QVERIFY(joystick->calibrated());
    QCOMPARE(joystick->getFunctionAxis(Joystick::rollFunction), 2);
    QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 3);
    QCOMPARE(joystick->getFunctionAxis(Joystick::yawFunction), 0);
    QCOMPARE(joystick->getFunctionAxis(Joystick::throttleFunction), 1);
    QCOMPARE(joystick->getCalibration(0).min, -32767);
    QVERIFY(!joystick->getCalibration(0).reversed);
    // SDL's vertical stick axes grow downwards. Reversing axes 1 and 3 makes a stick pushed
    // forward count as positive.
    QVERIFY(joystick->getCalibration(1).reversed);
    QVERIFY(joystick->getCalibration(3).reversed);
    // Loading again (as choosing it does) keeps that layout.
    joystick->loadSettings();
    QCOMPARE(joystick->getFunctionAxis(Joystick::pitchFunction), 3);
}

// `notices` is the number of change signals expected. A request outside the limits still counts as
// one change, because it moves the value from the default 25 to the nearest limit.
void JoystickSDLTest::axisFrequencyIsBounded_data()
{
    QTest::addColumn<float>("asked");
    QTest::addColumn<float>("stored");
    QTest::addColumn<int>("notices");
    QTest::newRow("above") << 100.f << 50.f << 1;
    QTest::newRow("below") << 0.1f << 0.25f << 1;
    QTest::newRow("in range") << 10.f << 10.f << 1;
    // Asking for the value already in force must neither signal nor write a key.
    QTest::newRow("unchanged") << 25.f << 25.f << 0;
}

void JoystickSDLTest::axisFrequencyIsBounded()
{
    QFETCH(float, asked);
    QFETCH(float, stored);
    QFETCH(int, notices);
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Rate"), plainStick(4, 4, 0)));
    Discovered found;
    JoystickSDL* joystick = found["Rate"];
    QSignalSpy changed(joystick, &Joystick::axisFrequencyChanged);
    joystick->setAxisFrequency(asked);
    QCOMPARE(joystick->axisFrequency(), stored);
    QCOMPARE(changed.count(), notices);
    // A changed frequency is stored after limiting, so asking for 100 stores 50. An unchanged one
    // must leave the key absent, not stored as 25.
    if (notices) {
        QCOMPARE(storedValue("Rate", "AxisFrequency").toFloat(), stored);
    } else {
        QVERIFY(!storedValue("Rate", "AxisFrequency").isValid());
    }
}

void JoystickSDLTest::throttleModeOneEndsTheAccumulator()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Accu"), plainStick(4, 4, 0)));
    Discovered found;
    JoystickSDL* joystick = found["Accu"];
    // The accumulator is switched on in mode 0, so that the change to mode 1 has something to end.
    joystick->setThrottleMode(0);
    joystick->setAccumulator(true);
    // Created after setAccumulator(), so it counts only the signal caused by the change of mode.
    QSignalSpy accumulator(joystick, &Joystick::accumulatorChanged);
    joystick->setThrottleMode(1);
    QCOMPARE(accumulator.count(), 1);
    QCOMPARE(accumulator.first().first().toBool(), false);
    QCOMPARE(storedValue("Accu", "Accumulator").toBool(), false);
    QCOMPARE(storedValue("Accu", "ThrottleMode").toInt(), 1);
    QTest::ignoreMessage(QtWarningMsg, "Invalid throttle mode 2");
    joystick->setThrottleMode(2);
    // The refused mode 2 leaves the mode as it was.
    QCOMPARE(joystick->throttleMode(), 1);
}

void JoystickSDLTest::auxAssignmentMovesBetweenAxes()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Aux"), plainStick(4, 4, 0)));
    Discovered found;
    JoystickSDL* joystick = found["Aux"];
    joystick->setAxisAux(0, 3);
    // The list has one entry per axis, holding its AUX channel, and 0 means none.
    QCOMPARE(joystick->axisAuxList(), QVariantList({ 3, 0, 0, 0 }));
    QCOMPARE(storedValue("Aux", "Axis0Aux").toInt(), 3);
    // One channel, one axis: giving AUX 3 to axis 2 takes it from axis 0.
    joystick->setAxisAux(2, 3);
    QCOMPARE(joystick->axisAuxList(), QVariantList({ 0, 0, 3, 0 }));
    // The key of the axis that lost its channel is removed, not set to 0.
    QVERIFY(!storedValue("Aux", "Axis0Aux").isValid());
    QCOMPARE(storedValue("Aux", "Axis2Aux").toInt(), 3);
    // The two calls that follow each fail on one argument: channel 7 is refused for a valid axis,
    // then axis 4 on a device whose axes end at 3. Each expected warning is announced just before
    // its call.
    QTest::ignoreMessage(QtWarningMsg, "set Axis Aux failed... AUX INDEX ISSUE: 7");
    joystick->setAxisAux(1, 7);
    QTest::ignoreMessage(QtWarningMsg, "set Axis Aux failed... AXIS INDEX ISSUE: 4");
    joystick->setAxisAux(4, 1);
    // Neither refused call may have changed an assignment, so AUX 3 is still on axis 2.
    QCOMPARE(joystick->axisAuxList(), QVariantList({ 0, 0, 3, 0 }));
}

QTEST_GUILESS_MAIN(JoystickSDLTest)
#include "tst_JoystickSDL.moc"
