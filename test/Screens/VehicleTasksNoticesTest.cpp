/*
 * Shows the task notices screen in a real window and feeds it from a local HTTP server whose reply
 * the test can change. A heartbeat makes a vehicle active; its computer then reports software that
 * is too old, which opens the dialog, and a task list that first runs and then fails. The window
 * is held by a raw pointer and the screen by VehicleScreen, so cleanup() tears both down after the
 * test function, even one that skipped or failed early.
 */
#include "ScreensTestSupport.h"
#include "VehicleScreen.h"

#include "TaskMonitorClient.h"
#include "../Utility/LoopbackHttpServer.h"

#include <QQuickWindow>
#include <QUdpSocket>

// The fly view's notices of the vehicle computer's task monitor, over the
// vehicle manager's own client and a loopback fake of the vehicle computer on
// 127.0.0.1:80 (the test runs in a network namespace of its own): the
// "Software Not Compatible" warning and the jobs with "Processing failed".
class VehicleTasksNoticesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void incompatibleSoftwareAndFailedJob();

private:
    QQuickItem* _item(const QString& name) const;

    std::unique_ptr<ScreensEnvironment> _env;
    VehicleScreen       _screen;
    QQuickWindow*       _window = nullptr;
};

void VehicleTasksNoticesTest::initTestCase()
{
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("VehicleTasksNoticesTest"));
}

void VehicleTasksNoticesTest::cleanup()
{
    // The window is only the visual parent of the screen's item, so deleting it leaves the item
    // for close() to delete. After a skip both are still null and this does nothing.
    delete _window;
    _window = nullptr;
    // close() hands back the QML messages recorded while the screen lived, so a single one fails
    // the test.
    QCOMPARE(_screen.close(), QStringList());
}

QQuickItem* VehicleTasksNoticesTest::_item(const QString& name) const
{
    QObject* found = findNamed(_screen.item, name);
    // An open popup's items sit in the window's overlay, outside the screen's own tree, so the
    // window is searched second.
    if (!found && _window) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void VehicleTasksNoticesTest::incompatibleSoftwareAndFailedJob()
{
    QByteArray tasks = R"([{"task_name": "mapping", "response_code": 200,
                            "status": {"status": 0, "status_description": "Stitching images"}}])";
    // The handler captures tasks by reference and reads it at each request, so assigning a new
    // text changes the next reply.
    LoopbackHttpServer computer(
        [&](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            if (request.path == "/api/sysinfo/v1.0/device") {
                response.body = R"({"device": "vc", "release": "stable:v2.1.4"})";
            } else if (request.path.startsWith("/api/task-monitor/status")) {
                response.body = tasks;
            } else {
                response.status = 404;
            }
            return response;
        },
        QHostAddress::LocalHost, 80);
    if (!computer.isListening()) {
        QSKIP("Port 80 on 127.0.0.1 is not available (the test runs in a network namespace of its own)");
    }

    _screen.openFixture();
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/FlyView/VehicleTasksNotices.qml")));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _window = new QQuickWindow;
    _window->resize(800, 500);
    auto* notices = qobject_cast<QQuickItem*>(_screen.item);
    notices->setParentItem(_window->contentItem());
    notices->setSize(QSizeF(800, 500));
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    // A live vehicle whose link already knows its peer at 127.0.0.1.
    QUdpSocket sink;
    // Port 0 lets the system pick a free port; the socket gives the link a real peer to send to.
    QVERIFY(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LinkInterface* link = _screen.fixture->addUdpLink(QStringLiteral("vehicle"), sink.localPort());
    QVERIFY(link);
    link->setTargetEndpoint(QStringLiteral("127.0.0.1:%1").arg(sink.localPort()));
    emit _screen.fixture->protocol.vehicleHeartbeatInfo(link, 3, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    QTRY_VERIFY(_screen.fixture->manager.activeVehicle());

    QObject* dialog = findNamed(_screen.item, QStringLiteral("softwareNotCompatibleDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Software Not Compatible"));
    QCOMPARE(_item(QStringLiteral("softwareNotCompatibleText"))->property("text").toString(),
             QStringLiteral("The vehicle firmware v2.1.4 is older than the minimum required v2.3.0. Please check with "
                            "manufacturer for the latest vehicle firmware."));

    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("vehicleTasksPanel"))->isVisible(), 8000);
    QVERIFY(!_item(QStringLiteral("processingFailed"))->isVisible());
    // The same task now has status -1 and an error; the client has to ask again before the screen
    // can show it, hence the long timeout.
    tasks = R"([{"task_name": "mapping", "response_code": 200,
                 "status": {"status": -1, "status_description": "Stitching images", "error": "disk full"}}])";
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("processingFailed"))->isVisible(), 8000);
    QCOMPARE(_item(QStringLiteral("processingFailed"))->property("text").toString(), QStringLiteral("Processing failed"));
    const QImage shot = savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), QStringLiteral("vehicleTasksNotices"));
    QVERIFY(!shot.isNull());
    // The server and the socket are locals and go away on return, before cleanup() deletes the
    // manager, so the client is stopped while they still exist.
    _screen.fixture->manager.taskMonitorClient()->stop();
}

QTEST_MAIN(VehicleTasksNoticesTest)
#include "VehicleTasksNoticesTest.moc"
