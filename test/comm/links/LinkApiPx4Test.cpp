/*
 * Sends JSON commands to the link-control API and checks the replies, the resulting vehicle and
 * the status broadcast against a running PX4. Commands are passed in by a direct call, but replies
 * and status come back as UDP datagrams on loopback sockets that the test binds. The steps build
 * on each other: the link has to be created before it can be connected, and the vehicle has to
 * appear before the status is asked for.
 */
#include "VehicleTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>

#include "CustomFirmwarePlugin.h"
#include "LinkApiHelpers.h"
#include "Px4Kit.h"
#include "UdpApi.h"

// With UDP auto-connect off, the link-control API creates and connects a UDP
// link on 14550: the PX4 autopilot appears as the active vehicle in the status
// pass, and REMOVE takes its link away.
class LinkApiPx4Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void apiDrivesALinkToTheAutopilot();

private:
    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void LinkApiPx4Test::initTestCase()
{
    // Static, so the factory stays alive after this function returns, for as long as the tests
    // run.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

// Returns early once enough datagrams are in and gives back fewer on a timeout, so callers check
// the size. It can also return more, because the inner loop empties the socket. Waiting with
// qWait() keeps the event loop going for the links.
static QList<QJsonObject> receive(QUdpSocket& socket, int count, int timeoutMs = 5000)
{
    QList<QJsonObject> got;
    QElapsedTimer t;
    t.start();
    while (got.size() < count && t.elapsed() < timeoutMs) {
        QTest::qWait(20);
        while (socket.hasPendingDatagrams()) {
            got.append(QJsonDocument::fromJson(socket.receiveDatagram().data()).object());
        }
    }
    return got;
}

void LinkApiPx4Test::apiDrivesALinkToTheAutopilot()
{
    PX4KIT_IN_OWN_NAMESPACE(240000);

    VehicleFixture f;   // UDP auto-connect is off there
    UdpApi api;
    LinkApiHelpers::Context context;
    context.linkManager = &f.linkManager;
    context.udpApi = &api;
    context.activeVehicle = [&f](int* id, QString* name) {
        Vehicle* vehicle = f.manager.activeVehicle();
        if (!vehicle) {
            return false;
        }
        *id = vehicle->id();
        *name = vehicle->name();
        return true;
    };
    QUdpSocket replies;
    QVERIFY(replies.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // Without a reply, value(0) yields an empty object, so the comparison fails instead of reading
    // past the end of the list.
    auto command = [&](QJsonObject c) {
        c["replyPort"] = int(replies.localPort());
        LinkApiHelpers::apiCmdReceived(QJsonDocument(c).toJson(), context);
        return receive(replies, 1).value(0);
    };

    QString error;
    QVERIFY2(_kit->start(&error), qPrintable(error));
    QCOMPARE(command({ { "operation", "CREATE" }, { "type", "UDP" }, { "name", "px4" }, { "port", 14550 },
                       { "address", QStringLiteral("127.0.0.1:%1").arg(18570 + _kit->instance()) } })
                 .value("status").toInt(),
             200);
    QCOMPARE(command({ { "operation", "CONNECT" }, { "name", "px4" } }).value("message").toString(),
             QStringLiteral("Connecting 1 comm link"));
    Vehicle* vehicle = f.waitForVehicle(_kit->systemId(), 20000);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager.activeVehicle(), vehicle, 10000);

    QUdpSocket status;
    QVERIFY(status.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LinkApiHelpers::broadcastStatus(QStringLiteral("127.0.0.1"), status.localPort(), context);
    // Two datagrams are expected: the active vehicle first, then the one link.
    const QList<QJsonObject> pass = receive(status, 2);
    QCOMPARE(pass.size(), 2);
    QCOMPARE(pass[0].value("messageType").toString(), QStringLiteral("Active Vehicle Status"));
    QCOMPARE(pass[0].value("vehicleId").toInt(), _kit->systemId());
    QCOMPARE(pass[1].value("name").toString(), QStringLiteral("px4"));
    QVERIFY(pass[1].value("status").toString() != QLatin1String("DISCONNECTED"));

    QCOMPARE(command({ { "operation", "REMOVE" }, { "name", "px4" } }).value("message").toString(),
             QStringLiteral("Removed 1 comm link"));
    // The link and its vehicle disappear some time after the reply, so both are polled.
    QTRY_VERIFY_WITH_TIMEOUT(f.linkManager.links().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager.activeVehicle(), 15000);
    _kit->stop();
}

QTEST_GUILESS_MAIN(LinkApiPx4Test)
#include "LinkApiPx4Test.moc"
