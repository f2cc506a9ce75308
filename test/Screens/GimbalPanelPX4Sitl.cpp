#include "ScreensTestSupport.h"
#include "VehicleScreen.h"

#include "CustomFirmwarePlugin.h"
#include "GimbalManager.h"
#include "Px4Kit.h"

// The fly view's gimbal panel against the PX4 autopilot kit (../shared/px4-sitl, SIH
// quadrotor) with its gimbal module started (MAVLink input, AUX output): the panel finds
// PX4's gimbal, its buttons take control and point the gimbal, and it shows the attitude
// PX4 reports back. Runs itself again in a network namespace of its own (UDP 14550 meets
// nothing else there); skips without the kit or where no namespace can be made.
class GimbalPanelPX4Sitl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void panelPointsTheKitsGimbal();

private:
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_screen.item, name)); }
    QString _text(const QString& name) const { return _named(name) ? _named(name)->property("text").toString() : QString(); }
    // The angle a label shows ("-12.0°"), NaN while it shows none.
    double _angle(const QString& name) const
    {
        QString text = _text(name);
        text.chop(1);
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok ? value : qQNaN();
    }

    ScreensEnvironment* _env = nullptr;
    VehicleScreen _screen;
};

void GimbalPanelPX4Sitl::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("GimbalPanelPX4Sitl"));
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
}

void GimbalPanelPX4Sitl::cleanupTestCase()
{
    delete _env;
}

void GimbalPanelPX4Sitl::panelPointsTheKitsGimbal()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);
    QTemporaryDir work;
    Px4Kit kit(work.path());
    _screen.openFixture();
    QVERIFY(_screen.fixture->listenForAutopilot(14550));
    QString error;
    QVERIFY2(kit.start(&error), qPrintable(error));
    Vehicle* vehicle = _screen.fixture->waitForVehicle(kit.systemId(), 15000);
    QVERIFY(vehicle);

    QVERIFY2(_screen.create(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyViewGimbalPanel.qml"))).isEmpty(), "panel");
    _screen.item->setProperty("vehicle", QVariant::fromValue(vehicle));
    QQuickWindow window;
    window.resize(420, 420);
    OrvPalette palette;
    window.setColor(palette.property("window").value<QColor>());
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    item->setParentItem(window.contentItem());
    item->setPosition(QPointF(8, 8));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // No gimbal module: the panel says there is no gimbal.
    QTest::qWait(1000);
    QVERIFY(_named(QStringLiteral("noGimbalText"))->isVisible());
    QVERIFY(!_named(QStringLiteral("nadir"))->isEnabled());

    int exitCode = -1;
    for (const auto& [parameter, value] : { std::pair<const char*, const char*> { "MNT_MODE_IN", "4" }, { "MNT_MODE_OUT", "0" } }) {
        const QString refused = kit.setParameter(QLatin1String(parameter), QLatin1String(value));
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
    }
    const QString out = kit.command(QStringLiteral("gimbal"), { QStringLiteral("start") }, 10000, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(out));

    // PX4's gimbal shows with its attitude.
    QTRY_VERIFY_WITH_TIMEOUT(!_named(QStringLiteral("noGimbalText"))->isVisible(), 30000);
    QTRY_VERIFY(_named(QStringLiteral("nadir"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!qIsNaN(_angle(QStringLiteral("pitchValue"))), 10000);
    QVERIFY2(std::fabs(_angle(QStringLiteral("pitchValue"))) < 1.0, qPrintable(_text(QStringLiteral("pitchValue"))));
    GimbalDeviceInformation* device = vehicle->gimbalManager()->gimbalDevices().value(MAV_COMP_ID_AUTOPILOT1);
    QVERIFY(device);

    // Five steps down: the first press takes control of the free gimbal, PX4 points it
    // and the panel shows the pitch PX4 reports. Each press steps from the attitude shown.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && !(_angle(QStringLiteral("pitchValue")) <= -4.5)) {
        clickItem(&window, _named(QStringLiteral("pitchDown")));
        QTest::qWait(400);
    }
    QCOMPARE(int(device->controlState()), int(GimbalDeviceInformation::ControlStateInControl));
    QVERIFY2(_angle(QStringLiteral("pitchValue")) <= -4.5, qPrintable(_text(QStringLiteral("pitchValue"))));

    // Steps to the left read as negative yaw.
    clock.restart();
    while (clock.elapsed() < 20000 && !(_angle(QStringLiteral("yawValue")) <= -2.5)) {
        clickItem(&window, _named(QStringLiteral("yawLeft")));
        QTest::qWait(400);
    }
    QVERIFY2(_angle(QStringLiteral("yawValue")) <= -2.5 && _angle(QStringLiteral("yawValue")) > -10,
             qPrintable(_text(QStringLiteral("yawValue"))));
    qInfo() << "The panel shows pitch" << _text(QStringLiteral("pitchValue")) << "yaw" << _text(QStringLiteral("yawValue"));
    const QImage pointed = savedWindowPicture(&window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("gimbal-panel-px4"));
    QCOMPARE(pointed.size(), window.size() * window.devicePixelRatio());

    // Centre: back to level.
    QTest::qWait(60);
    clickItem(&window, _named(QStringLiteral("centre")));
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(_angle(QStringLiteral("pitchValue"))) < 1.0, 10000);
    // Straight ahead reads 0, not a full turn.
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(_angle(QStringLiteral("yawValue"))) < 1.0, 10000);

    item->setParentItem(nullptr);
    kit.stop();
    QCOMPARE(_screen.close(), QStringList());
}

QTEST_MAIN(GimbalPanelPX4Sitl)
#include "GimbalPanelPX4Sitl.moc"
