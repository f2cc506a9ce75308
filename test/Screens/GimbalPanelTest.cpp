#include "ScreensTestSupport.h"
#include "VehicleScreen.h"

#include <QImageReader>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include "FakeGimbal.h"
#include "FocusPoint.h"
#include "GimbalManager.h"

// The fly view's gimbal panel with the mouse, against the fake vehicle and its gimbal over
// UDP: it shows the gimbal's attitude, its buttons move the gimbal (the gimbal follows and
// reports back), clear the region of interest and set the focus point; its pictures are
// read back from the files they were saved to.
class GimbalPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void panelDrivesTheGimbal();

private:
    QImage _picture(const QString& name);
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }

    ScreensEnvironment*             _env = nullptr;
    VehicleScreen                   _screen;
    std::unique_ptr<FakeVehicle>    _fake;
    std::unique_ptr<FakeGimbal>     _gimbal;
    std::unique_ptr<QQuickWindow>   _window;
};

void GimbalPanelTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("GimbalPanelTest"));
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
}

QImage GimbalPanelTest::_picture(const QString& name)
{
    return savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name);
}

void GimbalPanelTest::panelDrivesTheGimbal()
{
    _screen.openFixture();
    _fake = std::make_unique<FakeVehicle>(6, 1);
    _gimbal = std::make_unique<FakeGimbal>(_fake.get());
    _gimbal->setPrimaryControl(255, 190);
    QVERIFY(_screen.fixture->connectVehicle(*_fake, QStringLiteral("gimbal")));
    _fake->startHeartbeats(200);
    Vehicle* vehicle = _screen.fixture->waitForVehicle(6);
    QVERIFY(vehicle);

    QVERIFY2(_screen.create(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyViewGimbalPanel.qml"))).isEmpty(), "panel");
    _screen.item->setProperty("vehicle", QVariant::fromValue(vehicle));
    _window = std::make_unique<QQuickWindow>();
    _window->resize(420, 420);
    OrvPalette palette;
    _window->setColor(palette.property("window").value<QColor>());
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    item->setParentItem(_window->contentItem());
    item->setPosition(QPointF(8, 8));
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));

    // No gimbal yet: the panel says so and its buttons are off.
    QVERIFY(_named(QStringLiteral("noGimbalText"))->isVisible());
    QVERIFY(!_named(QStringLiteral("nadir"))->isEnabled());
    const QImage without = _picture(QStringLiteral("gimbal-panel-none"));
    QCOMPARE(without.size(), _window->size() * _window->devicePixelRatio());

    _gimbal->start(100);
    GimbalManager* manager = vehicle->gimbalManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->hasGimbal() && manager->managerInformationReceived(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->gimbalDevices().value(FakeGimbal::kComponentId)->controlState()
                                 == GimbalDeviceInformation::ControlStateInControl, 5000);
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

QTEST_MAIN(GimbalPanelTest)
#include "GimbalPanelTest.moc"
