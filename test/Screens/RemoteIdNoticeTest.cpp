#include "ScreensTestSupport.h"
#include "VehicleScreen.h"

#include "RemoteIDManager.h"

#include <QQuickWindow>
#include <QTimer>

// The fly view's Remote ID warning over a fake vehicle with a Remote ID component: the
// Wi-Fi module fault of its status raises "RemoteID Error"; the fault gone, the warning
// goes; other faults do not raise it.
class RemoteIdNoticeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void wifiModuleFaultRaisesTheWarning();

private:
    // The Remote ID component's heartbeat, sent now and then every 500 ms until the next one
    // (its state would time out after 3 s without them).
    void _remoteIdHeartbeat(FakeVehicle& fake, uint8_t systemStatus, uint32_t flags);

    std::unique_ptr<ScreensEnvironment>             _env;
    VehicleScreen                   _screen;
    std::unique_ptr<QQuickWindow>   _window;
    QTimer                          _beat;
};

void RemoteIdNoticeTest::initTestCase()
{
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("RemoteIdNoticeTest"));
}

void RemoteIdNoticeTest::cleanup()
{
    _beat.stop();
    _beat.disconnect();
    QCOMPARE(_screen.closeWindow(_window), QStringList());
}

void RemoteIdNoticeTest::_remoteIdHeartbeat(FakeVehicle& fake, uint8_t systemStatus, uint32_t flags)
{
    auto send = [&fake, systemStatus, flags]() {
        mavlink_message_t m;
        mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(fake.systemId()), MAV_COMP_ID_ODID_TXRX_1, MAVLINK_COMM_0, &m,
                                        MAV_TYPE_ODID, MAV_AUTOPILOT_INVALID, 0, flags, systemStatus);
        fake.finalize(m);
        fake.sendMessage(m);
    };
    _beat.stop();
    _beat.disconnect();
    connect(&_beat, &QTimer::timeout, &fake, send);
    _beat.start(500);
    send();
}

void RemoteIdNoticeTest::wifiModuleFaultRaisesTheWarning()
{
    const QString error = _screen.open(QUrl(QStringLiteral("qrc:/qml/FlyView/FlyView.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _window = std::make_unique<QQuickWindow>();
    _window->resize(900, 600);
    auto* view = qobject_cast<QQuickItem*>(_screen.item);
    view->setParentItem(_window->contentItem());
    view->setSize(QSizeF(900, 600));
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));

    FakeVehicle fake(1, 1);
    QVERIFY(_screen.fixture->connectVehicle(fake, QStringLiteral("Vehicle link")));
    fake.startHeartbeats(100);
    Vehicle* vehicle = _screen.fixture->waitForVehicle(1);
    QVERIFY(vehicle);
    QTRY_COMPARE(_screen.fixture->manager.activeVehicle(), vehicle);
    RemoteIDManager* remoteId = vehicle->remoteIDManager();
    QVERIFY(remoteId);

    QObject* dialog = findNamed(_screen.item, QStringLiteral("remoteIdErrorDialog"));
    QVERIFY(dialog);
    QVERIFY(!dialog->property("opened").toBool());

    // Operative: nothing to warn of.
    _remoteIdHeartbeat(fake, MAV_STATE_ACTIVE, 0);
    QTRY_COMPARE(int(remoteId->status()), int(RemoteIDManager::Success));
    QVERIFY(!dialog->property("opened").toBool());

    // The Wi-Fi module fault.
    _remoteIdHeartbeat(fake, MAV_STATE_CRITICAL, 32);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("RemoteID Error"));
    QObject* text = findNamed(_window->contentItem(), QStringLiteral("remoteIdErrorText"));
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(),
             QStringLiteral("The Wi-Fi module is not responding. Power cycle the vehicle to fix the problem."));
    const QImage shot = savedWindowPicture(_window.get(), QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("flyViewRemoteIdError"));
    QVERIFY(!shot.isNull());

    // The fault gone: so is the warning.
    _remoteIdHeartbeat(fake, MAV_STATE_ACTIVE, 0);
    QTRY_VERIFY(!dialog->property("opened").toBool());

    // Another module fault (Bluetooth) is not this warning's.
    _remoteIdHeartbeat(fake, MAV_STATE_CRITICAL, 64);
    QTRY_COMPARE(remoteId->statusFlags(), 64u);
    QVERIFY(!dialog->property("opened").toBool());

    // The fault again, after an acknowledged warning: raised again.
    _remoteIdHeartbeat(fake, MAV_STATE_CRITICAL, 32 | 64);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(!dialog->property("opened").toBool());
    _remoteIdHeartbeat(fake, MAV_STATE_ACTIVE, 0);
    _remoteIdHeartbeat(fake, MAV_STATE_CRITICAL, 32);
    QTRY_VERIFY(dialog->property("opened").toBool());
    _beat.stop();
    fake.stopHeartbeats();
}

QTEST_MAIN(RemoteIdNoticeTest)
#include "RemoteIdNoticeTest.moc"
