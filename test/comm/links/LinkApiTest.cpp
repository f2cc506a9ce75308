/*
 * Sends JSON link commands to the link-control API and checks the reply text, the status codes and
 * the link manager's configuration model. init() builds a new host, UDP API, manager and reply
 * socket for each run, and cleanup() takes them down. Most tests go through send(), which calls
 * the command handler directly with a context made of those objects and waits on the reply socket
 * for the answer. The validation and selection checks call the helpers and use their return
 * values. The last test sends its commands to the listener port instead, because it is about
 * enabling, the token and the bind address.
 */
#include <QtTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>

#include "LinkApiHelpers.h"
#include "LinkManager.h"
#include "QmlObjectListModel.h"
#include "TCPLink.h"
#include "TestLinkHost.h"
#include "UDPLink.h"
#include "UdpApi.h"

// The link-control API against a real link manager and UDP API: commands go
// in as datagrams, replies and status come back on loopback sockets.
class LinkApiTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every test function and every data row, so no
    // configuration or socket count carries over between rows.
    void init();
    void cleanup();

    // A slot ending in _data is not a test itself; Qt Test calls it first to fill the rows for the
    // slot of the same name.
    void validation_data();
    void validation();
    void createUdpAndReply();
    void createTcpAndSelect();
    void removeConnectDisconnect();
    void serialPortMustExist();
    void noReplyToPortZero();
    void statusPass();
    void managerListensOnlyWhenEnabledAndLocal();

private:
    QJsonObject send(const QJsonObject& command);
    QList<QJsonObject> receiveAll(QUdpSocket& socket, int count);
    LinkApiHelpers::Context context();

    // All four are owned by the test: created in init() and deleted in cleanup().
    TestLinkHost* _host = nullptr;
    LinkManager* _manager = nullptr;
    UdpApi* _api = nullptr;
    QUdpSocket* _reply = nullptr;
};

void LinkApiTest::init()
{
    // Empties the application's default settings, so that nothing stored by an earlier test is
    // found by this one.
    QSettings().clear();
    _host = new TestLinkHost;
    _host->udpListenPortValue = 0;
    _host->autoConnectUDPValue = false;
    _api = new UdpApi;
    // The host gets the API object before the manager is built, and context() hands out the same
    // object. That is why the last test can find the manager's listener through _api.
    _host->udpApiValue = _api;
    _manager = new LinkManager(nullptr, nullptr);
    _reply = new QUdpSocket;
    // Port 0 lets the system choose a free port; send() reads the real number back with
    // localPort().
    QVERIFY(_reply->bind(QHostAddress(QHostAddress::LocalHost), 0));
}

void LinkApiTest::cleanup()
{
    // Links go down first, while the manager, API and host still exist. The manager is then
    // deleted before the two objects it works with.
    _manager->disconnectAll();
    delete _manager;
    delete _api;
    delete _host;
    delete _reply;
}

// Builds what the helpers need from the test's own objects. The vehicle callback asks _host at the
// moment of the call, so a test can change _host->activeVehicle later and the next pass sees it.
// The serial port list is fixed to one made-up name, so no hardware is needed.
LinkApiHelpers::Context LinkApiTest::context()
{
    LinkApiHelpers::Context c;
    c.linkManager = _manager;
    c.udpApi = _api;
    c.activeVehicle = [this](int* id, QString* name) { return _host->activeVehicleIdAndName(id, name); };
    c.availableSerialPorts = [] { return QStringList{ QStringLiteral("ttyTEST0") }; };
    return c;
}

// Polls until count datagrams have arrived or 5 seconds have passed. It can return fewer on
// timeout, and more if several were waiting, since the inner loop drains the socket. A datagram
// that is not a JSON object counts as an empty object.
QList<QJsonObject> LinkApiTest::receiveAll(QUdpSocket& socket, int count)
{
    QList<QJsonObject> got;
    QElapsedTimer t;
    t.start();
    while (got.size() < count && t.elapsed() < 5000) {
        // qWait() keeps the event loop running, which delayed replies and socket events depend on;
        // a plain sleep would block them.
        QTest::qWait(20);
        while (socket.hasPendingDatagrams()) {
            got.append(QJsonDocument::fromJson(socket.receiveDatagram().data()).object());
        }
    }
    return got;
}

// Sends one command with a reply port and returns the reply.
QJsonObject LinkApiTest::send(const QJsonObject& command)
{
    QJsonObject withReply = command;
    withReply["replyPort"] = int(_reply->localPort());
    LinkApiHelpers::apiCmdReceived(QJsonDocument(withReply).toJson(), context());
    const QList<QJsonObject> replies = receiveAll(*_reply, 1);
    // value(0) gives an empty object when no reply came, so the caller's comparison fails instead
    // of an index running past the end of the list.
    return replies.value(0);
}

void LinkApiTest::validation_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("error");   // empty: valid
    QTest::newRow("no operation") << QByteArray("{}") << "Missing or invalid 'operation' field.";
    // Operation names are case sensitive, and so are the field names in the next row: "replyport"
    // is refused as unknown rather than ignored.
    QTest::newRow("lower case") << QByteArray(R"({"operation":"create"})") << "Invalid value for 'operation': create";
    QTest::newRow("misspelt key") << QByteArray(R"({"operation":"REMOVE","replyport":5})")
                                  << "Unexpected field present: replyport";
    // Only numeric addresses pass validation, and a port inside the address must fit 16 bits:
    // 65536 is one too many.
    QTest::newRow("host name") << QByteArray(R"({"operation":"REMOVE","address":"vehicle.local"})")
                               << "Invalid 'address' field: vehicle.local";
    QTest::newRow("port 65536") << QByteArray(R"({"operation":"REMOVE","address":"10.0.0.1:65536"})")
                                << "Invalid 'address' field: 10.0.0.1:65536";
    QTest::newRow("udp no port") << QByteArray(R"({"operation":"CREATE","type":"UDP","address":"10.0.0.1"})")
                                 << "Missing or invalid 'port' field for UDP type.";
    QTest::newRow("udp no address") << QByteArray(R"({"operation":"CREATE","type":"UDP","port":14551})")
                                    << "Missing or invalid 'address' field for UDP type.";
    // For TCP both places name the server's port, so 5760 against 5761 is a conflict and 5760
    // twice is accepted. For UDP the two may differ, as createUdpAndReply() shows, because there
    // 'port' is the local one.
    QTest::newRow("tcp conflict") << QByteArray(R"({"operation":"CREATE","type":"TCP","address":"10.0.0.1:5760","port":5761})")
                                  << "Conflicting 'port' values in 'address' and 'port' fields for TCP type.";
    QTest::newRow("tcp same port") << QByteArray(R"({"operation":"CREATE","type":"TCP","address":"10.0.0.1:5760","port":5760})")
                                   << "";
    QTest::newRow("serial alone") << QByteArray(R"({"operation":"CREATE","type":"SERIAL","autoConnect":true})") << "";
    QTest::newRow("serial endpoint") << QByteArray(R"({"operation":"CREATE","type":"SERIAL","targetEndpoint":"10.0.0.1"})")
                                     << "Invalid 'targetEndpoint' field for Serial type. Valid for UDP or TCP only.";
    // Two kinds of message are told apart here. 0 and 57600.5 are JSON numbers with an unusable
    // value, while "57600" is a string and so has the wrong type. The port rows below follow the
    // same split.
    QTest::newRow("baud zero") << QByteArray(R"({"operation":"REMOVE","baudRate":0})")
                               << "Invalid 'baudRate' value; expected a positive integer.";
    QTest::newRow("baud fraction") << QByteArray(R"({"operation":"REMOVE","baudRate":57600.5})")
                                   << "Invalid 'baudRate' value; expected a positive integer.";
    QTest::newRow("baud text") << QByteArray(R"({"operation":"REMOVE","baudRate":"57600"})")
                               << "Invalid 'baudRate' field; expected an integer.";
    QTest::newRow("port too large") << QByteArray(R"({"operation":"CREATE","type":"UDP","address":"10.0.0.1","port":70000})")
                                    << "Invalid 'port' value; expected an integer from 0 to 65535.";
    QTest::newRow("port negative") << QByteArray(R"({"operation":"CREATE","type":"UDP","address":"10.0.0.1","port":-1})")
                                   << "Invalid 'port' value; expected an integer from 0 to 65535.";
    QTest::newRow("port text") << QByteArray(R"({"operation":"CREATE","type":"UDP","address":"10.0.0.1","port":"14551"})")
                               << "Invalid 'port' field; expected an integer.";
    QTest::newRow("name number") << QByteArray(R"({"operation":"REMOVE","name":5})")
                                 << "Invalid 'name' field; expected a string.";
    QTest::newRow("autoConnect text") << QByteArray(R"({"operation":"REMOVE","autoConnect":"yes"})")
                                      << "Invalid 'autoConnect' field; expected a boolean.";
}

void LinkApiTest::validation()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, error);
    // Starts with a text that is never expected, so the last comparison also proves that a valid
    // command leaves the error text empty.
    QString text = QStringLiteral("unset");
    const bool valid = LinkApiHelpers::validateApiCommand(QJsonDocument::fromJson(command), text);
    QCOMPARE(valid, error.isEmpty());
    QCOMPARE(text, error.isEmpty() ? QString() : error);
}

void LinkApiTest::createUdpAndReply()
{
    QElapsedTimer t;
    t.start();
    const QJsonObject reply = send({ { "operation", "CREATE" }, { "type", "UDP" }, { "name", "api" },
                                     { "address", "127.0.0.1:14560" }, { "port", 14561 } });
    // The clock starts before the command is sent. The 20 ms allowance covers a timer that fires
    // slightly early.
    QVERIFY(t.elapsed() >= LinkApiHelpers::kReplyDelayMs - 20);   // the reply waits for its moment
    QCOMPARE(reply.value("status").toInt(), 200);
    QCOMPARE(reply.value("message").toString(), QStringLiteral("Created UDP link: api on port 14561"));
    auto* model = _manager->property("linkConfigurations").value<QmlObjectListModel*>();
    QCOMPARE(model->count(), 1);
    auto* udp = qobject_cast<UDPConfiguration*>(model->get(0));
    QVERIFY(udp);
    // The address with its port becomes the target host, 14560, while the 'port' field, 14561, is
    // the local port named in the message.
    QCOMPARE(udp->hostList(), QStringList{ "127.0.0.1:14560" });

    // Lacks both address and port, so it gets 400 and the model keeps its single entry.
    const QJsonObject invalid = send({ { "operation", "CREATE" }, { "type", "UDP" } });
    QCOMPARE(invalid.value("status").toInt(), 400);
    QCOMPARE(model->count(), 1);
}

void LinkApiTest::createTcpAndSelect()
{
    QCOMPARE(send({ { "operation", "CREATE" }, { "type", "TCP" }, { "name", "t" }, { "address", "127.0.0.1:5760" } })
                 .value("message").toString(),
             QStringLiteral("Created TCP link: t on 127.0.0.1:5760"));
    send({ { "operation", "CREATE" }, { "type", "UDP" }, { "name", "u" }, { "address", "127.0.0.1" }, { "port", 14570 } });
    // Selection: a UDP address without port matches the host with the local port.
    QCOMPARE(LinkApiHelpers::selectConfigs(QJsonDocument(QJsonObject{ { "operation", "REMOVE" }, { "type", "UDP" },
                                                                       { "address", "127.0.0.1" } }),
                                           context()).size(), 1);
    // Without a type the TCP server at that address matches too.
    QCOMPARE(LinkApiHelpers::selectConfigs(QJsonDocument(QJsonObject{ { "operation", "REMOVE" }, { "address", "127.0.0.1" } }),
                                           context()).size(), 2);
    // Port 0 does not narrow the selection: the TCP link on 5760 still matches.
    QCOMPARE(LinkApiHelpers::selectConfigs(QJsonDocument(QJsonObject{ { "operation", "REMOVE" }, { "type", "TCP" }, { "port", 0 } }),
                                           context()).size(), 1);
    // A type that no configuration has selects nothing.
    QCOMPARE(LinkApiHelpers::selectConfigs(QJsonDocument(QJsonObject{ { "operation", "REMOVE" }, { "type", "BLUETOOTH" } }),
                                           context()).size(), 0);
}

// Follows two links, a and b, through their life, where only a is ever connected. The counts in
// the replies cover the links acted on, not those selected, and the wording changes between "link"
// for 1 and "links" for 0 or 2.
void LinkApiTest::removeConnectDisconnect()
{
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    send({ { "operation", "CREATE" }, { "type", "UDP" }, { "name", "a" },
           { "address", QStringLiteral("127.0.0.1:%1").arg(peer.localPort()) }, { "port", 0 } });
    send({ { "operation", "CREATE" }, { "type", "UDP" }, { "name", "b" }, { "address", "127.0.0.1:9" }, { "port", 0 } });
    QCOMPARE(send({ { "operation", "CONNECT" }, { "name", "a" } }).value("message").toString(),
             QStringLiteral("Connecting 1 comm link"));
    // The reply only says that connecting has begun, so the link is waited for rather than checked
    // at once.
    QTRY_VERIFY(_manager->links().size() == 1);
    QCOMPARE(send({ { "operation", "CONNECT" }, { "name", "a" } }).value("message").toString(),
             QStringLiteral("Connecting 0 comm links"));   // already has its link
    // With no filter both configurations are selected, but only a has a link to close. The REMOVE
    // after it takes both.
    QCOMPARE(send({ { "operation", "DISCONNECT" } }).value("message").toString(),
             QStringLiteral("Disconnecting 1 comm link"));
    QCOMPARE(send({ { "operation", "REMOVE" } }).value("message").toString(), QStringLiteral("Removed 2 comm links"));
    QCOMPARE(_manager->property("linkConfigurations").value<QmlObjectListModel*>()->count(), 0);
}

void LinkApiTest::serialPortMustExist()
{
    // Only a port the machine lists: a command cannot open an arbitrary path.
    const QJsonObject refused = send({ { "operation", "CREATE" }, { "type", "SERIAL" }, { "serialPort", "/dev/sda" } });
    // The command is well formed, so the failure is 500 from carrying it out, not the 400 of a
    // failed validation.
    QCOMPARE(refused.value("status").toInt(), 500);
    QCOMPARE(_manager->property("linkConfigurations").value<QmlObjectListModel*>()->count(), 0);
    const QJsonObject ok = send({ { "operation", "CREATE" }, { "type", "SERIAL" }, { "serialPort", "ttyTEST0" }, { "baudRate", 57600 } });
    QCOMPARE(ok.value("status").toInt(), 200);
    // No name was given, so the link is called "Unnamed".
    QCOMPARE(ok.value("message").toString(), QStringLiteral("Created Serial link: Unnamed on ttyTEST0 at 57600"));
}

void LinkApiTest::noReplyToPortZero()
{
    QUdpSocket zero;
    LinkApiHelpers::apiCmdReceived(R"({"operation":"REMOVE","replyPort":0})", context());
    // Replies are delayed, so an immediate check would pass even if one were still to come.
    QTest::qWait(500);
    QCOMPARE(_api->sendSocketCount(), 0);   // nothing was sent anywhere
}

void LinkApiTest::statusPass()
{
    send({ { "operation", "CREATE" }, { "type", "UDP" }, { "name", "u" }, { "address", "127.0.0.1:14580" }, { "port", 14581 } });
    QUdpSocket status;
    QVERIFY(status.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LinkApiHelpers::broadcastStatus(QStringLiteral("127.0.0.1"), status.localPort(), context());
    // One pass sends the vehicle status first and then the link's status; with one link configured
    // that makes two datagrams.
    QList<QJsonObject> got = receiveAll(status, 2);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].value("messageType").toString(), QStringLiteral("Active Vehicle Status"));
    // isNull() is false for a missing key, so this requires vehicleId to be present with a JSON
    // null.
    QVERIFY(got[0].value("vehicleId").isNull());
    QCOMPARE(got[0].value("vehicleName").toString(), QString());
    QCOMPARE(got[1].value("messageType").toString(), QStringLiteral("Comm Link Status"));
    QCOMPARE(got[1].value("status").toString(), QStringLiteral("DISCONNECTED"));
    QCOMPARE(got[1].value("type").toString(), QStringLiteral("UDP"));
    QCOMPARE(got[1].value("port").toInt(), 14581);
    _host->activeVehicle = true;
    LinkApiHelpers::broadcastStatus(QStringLiteral("127.0.0.1"), status.localPort(), context());
    got = receiveAll(status, 2);
    // The id comes from the host's answer now that it reports an active vehicle.
    QCOMPARE(got[0].value("vehicleId").toInt(), 3);
}

void LinkApiTest::managerListensOnlyWhenEnabledAndLocal()
{
    QUdpSocket probe;
    // Binding to port 0 finds a free port; closing the probe releases it for the listener.
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = probe.localPort();
    probe.close();
    _host->apiPortValue = port;

    // Off by default: the listener exists but is disabled.
    _manager->setToolbox(nullptr);
    UdpListener* listener = _api->getLocalhostListener(port);
    QVERIFY(listener);
    QVERIFY(!listener->enabled());

    // Switched on: the station writes this user's token to a file only the user can read.
    QFile::remove(LinkApiHelpers::tokenFilePath());
    _host->apiEnabledValue = true;
    // Runs the manager's periodic step by hand; the changed settings are picked up there.
    _manager->_autoConnectTick();
    QTRY_VERIFY(listener->enabled());
    QFile tokenFile(LinkApiHelpers::tokenFilePath());
    QVERIFY2(tokenFile.open(QIODevice::ReadOnly), qPrintable(tokenFile.fileName()));
    // Masks out the owner's bits: what is left must be empty, so neither group nor others may read
    // or write.
    QCOMPARE(tokenFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                        | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    const QString token = QString::fromLatin1(tokenFile.readAll().trimmed());
    QCOMPARE(token.size(), 32);

    // A command without it, or with another, is refused and changes nothing.
    QUdpSocket client;
    QJsonObject command{ { "operation", "CREATE" }, { "type", "UDP" }, { "name", "fromApi" },
                         { "address", "127.0.0.1:14590" }, { "port", 14591 }, { "replyPort", int(_reply->localPort()) } };
    // Each call covers one message and must come before it is logged, hence two calls for the two
    // refused commands.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Command refused: missing or wrong token"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Command refused: missing or wrong token"));
    client.writeDatagram(QJsonDocument(command).toJson(), QHostAddress::LocalHost, port);
    QJsonObject wrong = command;
    // Changes only the first character and keeps the length: an 'a' becomes 'b', anything else
    // becomes 'a'. The copy is needed because replace() edits the string in place.
    wrong["token"] = QString(token).replace(0, 1, token.at(0) == QLatin1Char('a') ? QStringLiteral("b") : QStringLiteral("a"));
    client.writeDatagram(QJsonDocument(wrong).toJson(), QHostAddress::LocalHost, port);
    const QList<QJsonObject> refusals = receiveAll(*_reply, 2);
    QCOMPARE(refusals.count(), 2);
    for (const QJsonObject& refusal : refusals) {
        QCOMPARE(refusal.value("status").toInt(), 401);
        QCOMPARE(refusal.value("message").toString(), QStringLiteral("Missing or wrong 'token' field."));
    }
    auto* configurations = _manager->property("linkConfigurations").value<QmlObjectListModel*>();
    QCOMPARE(configurations->count(), 0);

    // With the token the same command creates the link.
    command["token"] = token;
    client.writeDatagram(QJsonDocument(command).toJson(), QHostAddress::LocalHost, port);
    const QList<QJsonObject> replies = receiveAll(*_reply, 1);
    QCOMPARE(replies.value(0).value("status").toInt(), 200);
    QCOMPARE(configurations->count(), 1);

    // An address other computers reach is refused without the user's consent.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Link API not started"));
    _host->apiIpValue = QStringLiteral("0.0.0.0");
    _manager->_autoConnectTick();
    QVERIFY(!listener->enabled());
    _host->apiAllowRemoteValue = true;
    _manager->_autoConnectTick();
    QVERIFY(listener->enabled());
}

// Runs the tests with a QCoreApplication, which gives timers and sockets an event loop without a
// display. The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(LinkApiTest)
#include "LinkApiTest.moc"
