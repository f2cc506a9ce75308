#include "ScreensTestSupport.h"
#include "VehicleScreen.h"

#include <QImageReader>
#include <QQuickItemGrabResult>
#include <QQmlContext>
#include <QQuickWindow>

#include "FakeGimbal.h"
#include "FocusPoint.h"
#include "GimbalManager.h"
#include "Joystick/Joystick.h"
#include "Joystick/JoystickManager.h"
#include "../Joystick/VirtualPad.h"

// The fly view's gimbal panel with the mouse, against the fake vehicle and its gimbal over
// UDP: it shows the gimbal's attitude, its buttons move the gimbal (the gimbal follows and
// reports back), clear the region of interest and set the focus point, and it warns of an
// outdated gimbal firmware; its pictures are
// read back from the files they were saved to.
class GimbalPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void panelDrivesTheGimbal();
    void joystickHoldsThePitchRate();
    void outdatedFirmwareWarns_data();
    void outdatedFirmwareWarns();

private:
    // The panel in a window beside a vehicle whose gimbal is not started yet.
    Vehicle* _openPanel();
    QImage _picture(const QString& name);
    // Starts the fake gimbal and waits until the vehicle's manager has it and this station
    // controls it; null if that does not happen.
    GimbalManager* _startGimbalInControl(Vehicle* vehicle);
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }

    ScreensEnvironment*             _env = nullptr;
    VehicleScreen                   _screen;
    std::unique_ptr<FakeVehicle>    _fake;
    std::unique_ptr<FakeGimbal>     _gimbal;
    std::unique_ptr<QQuickWindow>   _window;
    // A joystick for the cases that press its buttons; it outlives the screen.
    std::unique_ptr<JoystickManager> _joysticks;
    std::unique_ptr<VirtualPad>      _pad;
};

void GimbalPanelTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("GimbalPanelTest"));
    // As the program registers the joystick for its QML.
    qmlRegisterUncreatableType<Joystick>("Orvane.JoystickManager", 1, 0, "Joystick", QStringLiteral("Reference only"));
    qRegisterMetaType<Joystick*>("Joystick*");
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
}

void GimbalPanelTest::cleanupTestCase()
{
    delete _env;
}

void GimbalPanelTest::cleanup()
{
    if (_gimbal) {
        _gimbal->stop();
    }
    if (_fake) {
        _fake->stopHeartbeats();
    }
    QCOMPARE(_screen.closeWindow(_window), QStringList());
    _gimbal.reset();
    _fake.reset();
    _joysticks.reset();
    _pad.reset();
}

QImage GimbalPanelTest::_picture(const QString& name)
{
    return savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name);
}

GimbalManager* GimbalPanelTest::_startGimbalInControl(Vehicle* vehicle)
{
    _gimbal->start(100);
    GimbalManager* manager = vehicle->gimbalManager();
    const bool ready = manager && QTest::qWaitFor([manager]() { return manager->hasGimbal() && manager->managerInformationReceived(); }, 5000)
                       && QTest::qWaitFor([manager]() {
                              GimbalDeviceInformation* device = manager->gimbalDevices().value(FakeGimbal::kComponentId);
                              return device && device->controlState() == GimbalDeviceInformation::ControlStateInControl;
                          }, 5000);
    return ready ? manager : nullptr;
}

Vehicle* GimbalPanelTest::_openPanel()
{
    _screen.openFixture();
    _fake = std::make_unique<FakeVehicle>(6, 1);
    _gimbal = std::make_unique<FakeGimbal>(_fake.get());
    if (!_screen.fixture->connectVehicle(*_fake, QStringLiteral("gimbal"))) {
        return nullptr;
    }
    _fake->startHeartbeats(200);
    Vehicle* vehicle = _screen.fixture->waitForVehicle(6);
    if (!vehicle || !_screen.create(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyViewGimbalPanel.qml"))).isEmpty()) {
        return nullptr;
    }
    _screen.item->setProperty("vehicle", QVariant::fromValue(vehicle));
    _window = std::make_unique<QQuickWindow>();
    _window->resize(420, 420);
    OrvPalette palette;
    _window->setColor(palette.property("window").value<QColor>());
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    item->setParentItem(_window->contentItem());
    item->setPosition(QPointF(8, 8));
    _window->show();
    return QTest::qWaitForWindowExposed(_window.get()) ? vehicle : nullptr;
}

void GimbalPanelTest::panelDrivesTheGimbal()
{
    Vehicle* vehicle = _openPanel();
    QVERIFY(vehicle);
    _gimbal->setPrimaryControl(255, 190);

    // No gimbal yet: the panel says so and its buttons are off.
    QVERIFY(_named(QStringLiteral("noGimbalText"))->isVisible());
    QVERIFY(!_named(QStringLiteral("nadir"))->isEnabled());
    const QImage without = _picture(QStringLiteral("gimbal-panel-none"));
    QCOMPARE(without.size(), _window->size() * _window->devicePixelRatio());

    GimbalManager* manager = _startGimbalInControl(vehicle);
    QVERIFY(manager);
    QTRY_VERIFY(_named(QStringLiteral("nadir"))->isEnabled());
    QVERIFY(!_named(QStringLiteral("noGimbalText"))->isVisible());
    QCOMPARE(_named(QStringLiteral("pitchValue"))->property("text").toString(), QStringLiteral("0.0\u00b0"));

    // Nadir: the gimbal turns straight down and says so.
    clickItem(_window.get(), _named(QStringLiteral("nadir")));
    QTRY_COMPARE_WITH_TIMEOUT(_named(QStringLiteral("pitchValue"))->property("text").toString(), QStringLiteral("-90.0\u00b0"), 5000);
    // A step up from there.
    QTest::qWait(60);
    clickItem(_window.get(), _named(QStringLiteral("pitchUp")));
    QTRY_COMPARE_WITH_TIMEOUT(_named(QStringLiteral("pitchValue"))->property("text").toString(), QStringLiteral("-89.0\u00b0"), 5000);
    const QImage moved = _picture(QStringLiteral("gimbal-panel-nadir"));
    QVERIFY(!moved.isNull());
    QVERIFY(moved != without);

    // A region of interest the gimbal accepted, cleared from the panel.
    manager->setRoiLocation(QGeoCoordinate(47.39, 8.54, 420), false, false);
    QTRY_COMPARE_WITH_TIMEOUT(_named(QStringLiteral("roiText"))->property("text").toString(), QStringLiteral("ROI active"), 5000);
    QTRY_VERIFY(_named(QStringLiteral("roiNone"))->isEnabled());
    _picture(QStringLiteral("gimbal-panel-roi"));
    clickItem(_window.get(), _named(QStringLiteral("roiNone")));
    QTRY_VERIFY_WITH_TIMEOUT(_gimbal->commandCount(MAV_CMD_DO_SET_ROI_NONE) == 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager->roiActive(), 5000);

    // The focus point follows the field of view while locked.
    clickItem(_window.get(), _named(QStringLiteral("focusLock")));
    QTRY_COMPARE(int(manager->focusPoint()->getFocusPointMode()), int(FocusPoint::FocusPointMode::FocusPointModeLockOnPoint));
    QVERIFY(_named(QStringLiteral("focusLock"))->property("checked").toBool());
    clickItem(_window.get(), _named(QStringLiteral("focusLock")));
    QTRY_COMPARE(int(manager->focusPoint()->getFocusPointMode()), int(FocusPoint::FocusPointMode::FocusPointModeNone));
}

// The active joystick's "Gimbal Pitching" button: while it is down the panel keeps the
// gimbal pitching at the button's rate (manual control, again and again, not once); on
// release the rate goes back to 0 and stays there.
void GimbalPanelTest::joystickHoldsThePitchRate()
{
    QVERIFY(VirtualPad::startSdl());
    _pad = std::make_unique<VirtualPad>();
    QVERIFY(_pad->attach(QStringLiteral("Gimbal stick"), VirtualPad::Shape::plainStick()));
    _joysticks = std::make_unique<JoystickManager>(nullptr, nullptr);
    // Where the program's core plugin publishes its joystick manager.
    _screen.engine = new RecordingEngine;
    _screen.engine->rootContext()->setContextProperty(QStringLiteral("joystickManager"), _joysticks.get());
    Vehicle* vehicle = _openPanel();
    QVERIFY(vehicle);
    _joysticks->setServices(&_screen.fixture->manager);
    _joysticks->init();
    Joystick* joystick = _joysticks->activeJoystick();
    QVERIFY(joystick);

    _gimbal->setPrimaryControl(255, 190);
    QVERIFY(_startGimbalInControl(vehicle));
    QTRY_VERIFY(_named(QStringLiteral("nadir"))->isEnabled());
    QVERIFY(_gimbal->manualControls().isEmpty());

    auto pitchRates = [this]() {
        QList<float> rates;
        for (const mavlink_gimbal_manager_set_manual_control_t& control : _gimbal->manualControls()) {
            rates << control.pitch_rate;
        }
        return rates;
    };
    // Pitching down, held: the rate of -1 at the default sensitivity (0.75), several times.
    QVERIFY(QMetaObject::invokeMethod(joystick, "startContinuousGimbalPitch", Q_ARG(int, -1)));
    QTRY_VERIFY_WITH_TIMEOUT(pitchRates().count() >= 3, 5000);
    for (float rate : pitchRates()) {
        QCOMPARE(rate, -0.75f);
    }
    QCOMPARE(_gimbal->manualControls().first().yaw_rate, 0.f);

    // Released: the last rate sent is 0, and nothing moves the gimbal after it.
    QVERIFY(QMetaObject::invokeMethod(joystick, "stopContinuousGimbalPitch"));
    QObject* timer = findNamed(_screen.item, QStringLiteral("heldPitchRateTimer"));
    QVERIFY(timer);
    QTRY_VERIFY_WITH_TIMEOUT(!timer->property("running").toBool(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(pitchRates().isEmpty() ? -1.f : pitchRates().last(), 0.f, 5000);
    const QList<float> afterRelease = pitchRates().mid(pitchRates().indexOf(0.f));
    QCOMPARE(afterRelease.count(afterRelease.first()), afterRelease.count());

    // Held again, and the joystick unplugged before its release: the rate still goes
    // back to 0.
    const int before = pitchRates().count();
    QVERIFY(QMetaObject::invokeMethod(joystick, "startContinuousGimbalPitch", Q_ARG(int, 1)));
    QTRY_VERIFY_WITH_TIMEOUT(pitchRates().count() >= before + 2 && pitchRates().last() == 0.75f, 5000);
    _pad.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!_joysticks->activeJoystick(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!timer->property("running").toBool(), 5000);
    QCOMPARE(pitchRates().last(), 0.f);
}

void GimbalPanelTest::outdatedFirmwareWarns_data()
{
    QTest::addColumn<uint>("firmware");     // major, minor, patch from the low byte up
    QTest::addColumn<QString>("error");
    QTest::newRow("outdated") << 0x00000002u << "Model ZQM-TS4 requires version greater than 2.0.1. Current version is 2.0.0.";
    QTest::newRow("current") << 0x00010002u << QString();
}

// A gimbal of a model with a minimum firmware: an older one brings up the warning with
// the manager's error text, even while the panel is hidden (the fly view shows it only with
// an attitude); the minimum or newer brings up nothing.
void GimbalPanelTest::outdatedFirmwareWarns()
{
    QFETCH(uint, firmware);
    QFETCH(QString, error);
    Vehicle* vehicle = _openPanel();
    QVERIFY(vehicle);
    qobject_cast<QQuickItem*>(_screen.item)->setVisible(false);
    FakeGimbal::Identity identity;
    identity.vendor = "Quillon";
    identity.model = "ZQM-TS4";
    identity.firmwareVersion = firmware;
    _gimbal->setIdentity(identity);
    _gimbal->start(100);
    GimbalManager* manager = vehicle->gimbalManager();
    QTRY_COMPARE_WITH_TIMEOUT(manager->gimbalModel(), QStringLiteral("ZQM-TS4"), 15000);
    QObject* dialog = findNamed(_screen.item, QStringLiteral("gimbalFirmwareDialog"));
    QVERIFY(dialog);
    if (error.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(!dialog->property("visible").toBool());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 5000);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Gimbal needs software update"));
    QCOMPARE(findNamed(dialog, QStringLiteral("gimbalFirmwareError"))->property("text").toString(), error);
    QCOMPARE(_picture(QStringLiteral("gimbal-firmware-warning")).size(), _window->size() * _window->devicePixelRatio());
    // Its OK button closes it.
    QQuickItem* ok = nullptr;
    QList<QQuickItem*> items { dialog->property("footer").value<QQuickItem*>() };
    while (!items.isEmpty() && !ok) {
        QQuickItem* item = items.takeFirst();
        if (item && item->inherits("QQuickAbstractButton") && item->property("text").toString() == QStringLiteral("OK")) {
            ok = item;
        } else if (item) {
            items << item->childItems();
        }
    }
    QVERIFY(ok);
    clickItem(_window.get(), ok);
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

QTEST_MAIN(GimbalPanelTest)
#include "GimbalPanelTest.moc"
