/*
 * Drives a TCPLink over real loopback sockets and checks what it signals when it connects, carries
 * data, fails and closes. QTest runs init before and cleanup after each test run, so a run starts
 * with a new TestLinkHost. A test takes a link from makeLink, attaches its signal spies before
 * calling _connect, and then polls with the QTRY macros, which keep this thread's event loop
 * running meanwhile. The link is a local of the test, so it is destroyed before cleanup drops the
 * configuration and the host.
 */
#include "TCPLink.h"
#include "TestLinkHost.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The TCP link against a QTcpServer on 127.0.0.1.
class TCPLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void targetEndpointFromConfiguration_data();
    void targetEndpointFromConfiguration();
    void carriesBytesBothWays();
    void refusedConnectionReportsSocketError();
    void silentServerReportsConnectionFailed();
    void peerCloseIsNotReportedAndEndsConnection();
    void disconnectClosesSocket();
    void restartOfFailedLinkDoesNothing();

private:
    // The caller owns the returned link. The configuration stays in _config, where a test can
    // still reach it, until the next call or cleanup replaces it.
    TCPLink* makeLink(quint16 port, const QString& endpoint = QString());
    static QTcpSocket* connectToServer(QTcpServer& server, TCPLink* link);

    TestLinkHost*                       _host = nullptr;
    QSharedPointer<LinkConfiguration>   _config;
};

void TCPLinkTest::init()
{
    _host = new TestLinkHost;
}

void TCPLinkTest::cleanup()
{
    _config.reset();
    delete _host;
    _host = nullptr;
}

TCPLink* TCPLinkTest::makeLink(quint16 port, const QString& endpoint)
{
    auto* tcpConfig = new TCPConfiguration(QStringLiteral("tcp test"));
    tcpConfig->setHost(QStringLiteral("127.0.0.1"));
    tcpConfig->setPort(port);
    if (!endpoint.isEmpty()) {
        tcpConfig->setTargetEndpoint(endpoint);
    }
    _config.reset(tcpConfig);
    return new TCPLink(_config);
}

// Connects the link to the loopback server; the server's end of the connection once
// the link has reported itself connected exactly once, or null.
QTcpSocket* TCPLinkTest::connectToServer(QTcpServer& server, TCPLink* link)
{
    QSignalSpy connectedSpy(link, &LinkInterface::connected);
    link->_connect();
    if (!server.waitForNewConnection(3000)) {
        return nullptr;
    }
    // The socket is a child of the server: it needs no delete and must not be used once the server
    // is gone.
    QTcpSocket* peer = server.nextPendingConnection();
    // The wait ends as soon as the count is 1; a link still unreported after 5 s gives null even
    // though the server accepted it.
    return QTest::qWaitFor([&]() { return connectedSpy.count() == 1; }, 5000) ? peer : nullptr;
}

void TCPLinkTest::targetEndpointFromConfiguration_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("linkEndpoint");
    // The empty endpoint makes makeLink skip setTargetEndpoint, so the link reports the configured
    // host alone, without port 5790.
    QTest::newRow("address") << QString() << "127.0.0.1";
    // An endpoint given without a port is reported with :80 appended; the link's own port 5790
    // plays no part.
    QTest::newRow("configured endpoint") << "198.51.100.3" << "198.51.100.3:80";
}

void TCPLinkTest::targetEndpointFromConfiguration()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, linkEndpoint);
    QScopedPointer<TCPLink> link(makeLink(5790, endpoint));
    QCOMPARE(link->targetEndpoint(), linkEndpoint);
}

void TCPLinkTest::carriesBytesBothWays()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QScopedPointer<TCPLink> link(makeLink(server.serverPort()));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    QSignalSpy sentSpy(link.data(), &LinkInterface::bytesSent);
    QSignalSpy errorSpy(link.data(), &LinkInterface::communicationError);

    QTcpSocket* peer = connectToServer(server, link.data());
    QVERIFY(peer);
    QVERIFY(link->isConnected());

    peer->write("from vehicle");
    peer->flush();
    QTRY_VERIFY(!bytesSpy.isEmpty());
    QByteArray received;
    for (const QList<QVariant>& args : bytesSpy) {
        received += args.at(1).toByteArray();
    }
    QCOMPARE(received, QByteArray("from vehicle"));

    link->writeBytesThreadSafe("to vehicle", 10);
    QByteArray got;
    // TCP may deliver the 10 bytes in pieces, so reading goes on until all are there or 2 s pass
    // without data; a short result then fails the comparison.
    while (got.size() < 10 && peer->waitForReadyRead(2000)) {
        got += peer->readAll();
    }
    QCOMPARE(got, QByteArray("to vehicle"));
    QTRY_COMPARE(sentSpy.count(), 1);
    QCOMPARE(errorSpy.count(), 0);

    // The queued call returns before _disconnect has run, hence the polling on the next line.
    QMetaObject::invokeMethod(link.data(), "_disconnect", Qt::QueuedConnection);
    QTRY_VERIFY(!link->isConnected());
}

void TCPLinkTest::refusedConnectionReportsSocketError()
{
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of the
        // block, which leaves a port number that refuses connections.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    QScopedPointer<TCPLink> link(makeLink(closedPort));
    QSignalSpy errorSpy(link.data(), &LinkInterface::communicationError);
    link->_connect();
    QTRY_COMPARE_WITH_TIMEOUT(errorSpy.count(), 1, 3000);
    // The wait above ends at the first error, so a second report gets another 1.2 s to show up.
    QTest::qWait(1200);
    QCOMPARE(errorSpy.count(), 1);      // never also "Connection failed"
    QCOMPARE(errorSpy.at(0).at(0).toString(), QStringLiteral("Link Error"));
    const QString text = errorSpy.at(0).at(1).toString();
    // Only the start and the end are compared, because the socket's own error text in between can
    // differ by platform.
    QVERIFY2(text.startsWith(QStringLiteral("Error on link tcp test. Error on socket: ")), qPrintable(text));
    QVERIFY(text.endsWith(QLatin1Char('.')));
    QVERIFY(!link->isConnected());
}

void TCPLinkTest::silentServerReportsConnectionFailed()
{
    // A listening socket whose backlog is full: the kernel drops further handshakes, so a
    // connection attempt neither succeeds nor fails within a second.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    QVERIFY(::listen(listener, 0) == 0);
    socklen_t length = sizeof(address);
    // The bind asked for port 0; getsockname overwrites address with the port the system chose.
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    const quint16 port = ntohs(address.sin_port);

    QList<QTcpSocket*> fillers;
    for (int i = 0; i < 4; i++) {
        auto* filler = new QTcpSocket;
        filler->connectToHost(QHostAddress::LocalHost, port);
        // The result is ignored on purpose: nothing accepts these connections, so the early ones
        // fill the queue and later ones are expected to time out after 200 ms.
        filler->waitForConnected(200);
        fillers << filler;
    }

    QScopedPointer<TCPLink> link(makeLink(port));
    QSignalSpy errorSpy(link.data(), &LinkInterface::communicationError);
    QSignalSpy disconnectedSpy(link.data(), &LinkInterface::disconnected);
    link->_connect();
    QTRY_COMPARE_WITH_TIMEOUT(errorSpy.count(), 1, 4000);
    // No socket error exists in this case, so the text is the fixed one, unlike that of a refused
    // connection.
    QCOMPARE(errorSpy.at(0).at(1).toString(), QStringLiteral("Error on link tcp test. Connection failed"));
    QVERIFY(!link->isConnected());

    link->_disconnect();
    // A link that never connected must not announce a disconnection.
    QCOMPARE(disconnectedSpy.count(), 0);

    qDeleteAll(fillers);
    ::close(listener);
}

void TCPLinkTest::peerCloseIsNotReportedAndEndsConnection()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QScopedPointer<TCPLink> link(makeLink(server.serverPort()));
    QSignalSpy errorSpy(link.data(), &LinkInterface::communicationError);
    QTcpSocket* peer = connectToServer(server, link.data());
    QVERIFY(peer);

    peer->close();
    QTRY_VERIFY_WITH_TIMEOUT(!link->isConnected(), 3000);
    // Leaves time for an error signalled just after the connection state changed.
    QTest::qWait(100);
    QCOMPARE(errorSpy.count(), 0);
    link->_disconnect();
}

void TCPLinkTest::disconnectClosesSocket()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QScopedPointer<TCPLink> link(makeLink(server.serverPort()));
    QSignalSpy disconnectedSpy(link.data(), &LinkInterface::disconnected);
    QTcpSocket* peer = connectToServer(server, link.data());
    QVERIFY(peer);

    link->_disconnect();        // from this thread: waits for the link's thread
    // Compared without polling: the signal must already have been emitted when _disconnect
    // returns.
    QCOMPARE(disconnectedSpy.count(), 1);
    QVERIFY(!link->isConnected());
    QVERIFY(!link->isRunning());
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);     // the server sees the close
}

void TCPLinkTest::restartOfFailedLinkDoesNothing()
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    QScopedPointer<TCPLink> link(makeLink(closedPort));
    QSignalSpy errorSpy(link.data(), &LinkInterface::communicationError);
    link->_connect();
    QTRY_COMPARE_WITH_TIMEOUT(errorSpy.count(), 1, 3000);
    // This is the configuration the failed link was built from. A new attempt at the closed port
    // would be refused and raise the count to 2, so a count still at 1 after 300 ms shows that
    // none was made.
    _config->updateSettings();
    QTest::qWait(300);
    QCOMPARE(errorSpy.count(), 1);
    link->_disconnect();
}

QTEST_GUILESS_MAIN(TCPLinkTest)
#include "TCPLinkTest.moc"
