#include "TestLinkHost.h"
#include "UDPLink.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>

// The UDP link against real loopback sockets.
class UDPLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void receivesDatagramsAndLearnsSender();
    void secondSenderPortIsSecondTarget();
    void configuredEndpointReplacesLearnedAddress();
    void pendingDatagramsAreBatched();
    void fixedTargetThatAlsoSendsGetsOneCopy();
    void bindFailureReportsError();
    void disconnectStopsAndReconnectBinds();
    void forwardingLinkAsksForNoReceiveBuffer();
    void targetListChangedWhileLinkWrites();

private:
    static quint16 freePort();
    UDPLink* makeLink(quint16 localPort);
    static void connectAndWait(UDPLink* link);
    static QByteArray readOne(QUdpSocket& socket, int timeoutMs = 2000);

    TestLinkHost*                       _host = nullptr;
    QSharedPointer<LinkConfiguration>   _config;
    UDPConfiguration*                   _udpConfig = nullptr;
};

void UDPLinkTest::init()
{
    _host = new TestLinkHost;
}

void UDPLinkTest::cleanup()
{
    _config.reset();
    _udpConfig = nullptr;
    delete _host;
    _host = nullptr;
}

quint16 UDPLinkTest::freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

UDPLink* UDPLinkTest::makeLink(quint16 localPort)
{
    _udpConfig = new UDPConfiguration(QStringLiteral("udp test"));
    _udpConfig->setLocalPort(localPort);
    _config.reset(_udpConfig);
    return new UDPLink(_config);
}

void UDPLinkTest::connectAndWait(UDPLink* link)
{
    QSignalSpy connectedSpy(link, &LinkInterface::connected);
    QVERIFY(link->_connect());
    QVERIFY(connectedSpy.wait(3000) || connectedSpy.count() == 1);
    QVERIFY(link->isConnected());
}

QByteArray UDPLinkTest::readOne(QUdpSocket& socket, int timeoutMs)
{
    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(timeoutMs)) {
        return QByteArray();
    }
    QByteArray datagram(static_cast<int>(socket.pendingDatagramSize()), 0);
    socket.readDatagram(datagram.data(), datagram.size());
    return datagram;
}

void UDPLinkTest::receivesDatagramsAndLearnsSender()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    QSignalSpy endpointSpy(link.data(), &LinkInterface::targetEndpointChanged);
    connectAndWait(link.data());

    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(QByteArray("hello"), QHostAddress::LocalHost, port);
    QTRY_VERIFY_WITH_TIMEOUT(!bytesSpy.isEmpty(), 2000);
    QCOMPARE(bytesSpy.at(0).at(1).toByteArray(), QByteArray("hello"));
    QCOMPARE(bytesSpy.at(0).at(0).value<LinkInterface*>(), link.data());

    vehicle.writeDatagram(QByteArray("again"), QHostAddress::LocalHost, port);
    QTRY_COMPARE(bytesSpy.count(), 2);
    QCOMPARE(endpointSpy.count(), 1);
    QCOMPARE(endpointSpy.at(0).at(0).toString(), QStringLiteral("127.0.0.1"));

    // Replies go to the learned sender.
    QSignalSpy sentSpy(link.data(), &LinkInterface::bytesSent);
    link->writeBytesThreadSafe("reply", 5);
    QCOMPARE(readOne(vehicle), QByteArray("reply"));
    QTRY_COMPARE(sentSpy.count(), 1);
    link->_disconnect();
}

void UDPLinkTest::secondSenderPortIsSecondTarget()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    QSignalSpy endpointSpy(link.data(), &LinkInterface::targetEndpointChanged);
    connectAndWait(link.data());

    QUdpSocket first;
    QUdpSocket second;
    QVERIFY(first.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(second.bind(QHostAddress(QHostAddress::LocalHost), 0));
    first.writeDatagram(QByteArray("1"), QHostAddress::LocalHost, port);
    QTRY_VERIFY_WITH_TIMEOUT(!bytesSpy.isEmpty(), 2000);
    second.writeDatagram(QByteArray("2"), QHostAddress::LocalHost, port);
    QTRY_COMPARE(bytesSpy.count(), 2);
    QCOMPARE(endpointSpy.count(), 2);

    link->writeBytesThreadSafe("both", 4);
    QCOMPARE(readOne(first), QByteArray("both"));
    QCOMPARE(readOne(second), QByteArray("both"));
    link->_disconnect();
}

void UDPLinkTest::configuredEndpointReplacesLearnedAddress()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    _udpConfig->setTargetEndpoint(QStringLiteral("198.51.100.1"));
    QSignalSpy endpointSpy(link.data(), &LinkInterface::targetEndpointChanged);
    connectAndWait(link.data());

    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(QByteArray("x"), QHostAddress::LocalHost, port);
    QTRY_VERIFY_WITH_TIMEOUT(!endpointSpy.isEmpty(), 2000);
    QCOMPARE(endpointSpy.at(0).at(0).toString(), QStringLiteral("198.51.100.1:80"));
    QCOMPARE(link->targetEndpoint(), QStringLiteral("198.51.100.1:80"));
    link->_disconnect();
}

void UDPLinkTest::pendingDatagramsAreBatched()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());

    // Hold the link's thread while five datagrams queue up in its socket.
    QSemaphore started;
    QSemaphore release;
    QMetaObject::invokeMethod(link.data(), [&]() { started.release(); release.acquire(); }, Qt::QueuedConnection);
    QVERIFY(started.tryAcquire(1, 3000));

    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    for (int i = 0; i < 5; i++) {
        vehicle.writeDatagram(QByteArray(3000, static_cast<char>('a' + i)), QHostAddress::LocalHost, port);
    }
    QTest::qWait(200);
    release.release();

    QTRY_COMPARE(bytesSpy.count(), 2);
    const QByteArray first = bytesSpy.at(0).at(1).toByteArray();
    const QByteArray second = bytesSpy.at(1).at(1).toByteArray();
    QCOMPARE(first.size(), 12000);
    QCOMPARE(second.size(), 3000);
    QCOMPARE(first.left(3000), QByteArray(3000, 'a'));
    QCOMPARE(first.mid(9000), QByteArray(3000, 'd'));
    QCOMPARE(second, QByteArray(3000, 'e'));
    link->_disconnect();
}

void UDPLinkTest::fixedTargetThatAlsoSendsGetsOneCopy()
{
    const quint16 port = freePort();
    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress(QHostAddress::LocalHost), 0));

    QScopedPointer<UDPLink> link(makeLink(port));
    _udpConfig->addHost(QStringLiteral("127.0.0.1"), vehicle.localPort());
    _udpConfig->addHost(QStringLiteral("127.0.0.1"), other.localPort());
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());

    link->writeBytesThreadSafe("first", 5);
    QCOMPARE(readOne(vehicle), QByteArray("first"));
    QCOMPARE(readOne(other), QByteArray("first"));

    vehicle.writeDatagram(QByteArray("hi"), QHostAddress::LocalHost, port);
    QTRY_VERIFY_WITH_TIMEOUT(!bytesSpy.isEmpty(), 2000);

    link->writeBytesThreadSafe("second", 6);
    QCOMPARE(readOne(vehicle), QByteArray("second"));
    QCOMPARE(readOne(other), QByteArray("second"));
    QCOMPARE(readOne(vehicle, 300), QByteArray());      // no second copy
    link->_disconnect();
}

void UDPLinkTest::bindFailureReportsError()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    QScopedPointer<UDPLink> link(makeLink(holder.localPort()));
    QSignalSpy errorSpy(link.data(), &LinkInterface::communicationError);
    QSignalSpy connectedSpy(link.data(), &LinkInterface::connected);

    link->_connect();
    QTRY_VERIFY_WITH_TIMEOUT(!errorSpy.isEmpty(), 3000);
    QCOMPARE(errorSpy.at(0).at(0).toString(), QStringLiteral("UDP Link Error"));
    QVERIFY(errorSpy.at(0).at(1).toString().startsWith(QStringLiteral("Error binding UDP port: ")));
    QVERIFY(!link->isConnected());
    QCOMPARE(connectedSpy.count(), 0);
    link->_disconnect();
}

void UDPLinkTest::disconnectStopsAndReconnectBinds()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy disconnectedSpy(link.data(), &LinkInterface::disconnected);
    connectAndWait(link.data());

    link->_disconnect();
    QCOMPARE(disconnectedSpy.count(), 1);
    QVERIFY(!link->isConnected());
    QVERIFY(!link->isRunning());

    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());
    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(QByteArray("back"), QHostAddress::LocalHost, port);
    QTRY_VERIFY_WITH_TIMEOUT(!bytesSpy.isEmpty(), 2000);
    link->_disconnect();
}

void UDPLinkTest::forwardingLinkAsksForNoReceiveBuffer()
{
    QScopedPointer<UDPLink> normal(makeLink(freePort()));
    QSharedPointer<LinkConfiguration> normalConfig = _config;
    connectAndWait(normal.data());

    auto* forwardingConfig = new UDPConfiguration(QStringLiteral("forwarding"));
    forwardingConfig->setLocalPort(0);
    forwardingConfig->setForwarding(true);
    QSharedPointer<LinkConfiguration> config(forwardingConfig);
    QScopedPointer<UDPLink> forwarding(new UDPLink(config));
    connectAndWait(forwarding.data());

    const auto receiveBuffer = [](UDPLink* link) {
        auto* socket = link->findChild<QUdpSocket*>();
        return socket ? socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt() : -1;
    };
    const int normalBuffer = receiveBuffer(normal.data());
    const int forwardingBuffer = receiveBuffer(forwarding.data());
    QVERIFY(forwardingBuffer > 0);
    QVERIFY2(forwardingBuffer < normalBuffer,
             qPrintable(QStringLiteral("forwarding %1, normal %2").arg(forwardingBuffer).arg(normalBuffer)));
    normal->_disconnect();
    forwarding->_disconnect();
}

void UDPLinkTest::targetListChangedWhileLinkWrites()
{
    QScopedPointer<UDPLink> link(makeLink(freePort()));
    connectAndWait(link.data());
    QUdpSocket sink;
    QVERIFY(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QString sinkHost = QStringLiteral("127.0.0.1:%1").arg(sink.localPort());

    std::atomic<bool> stop{false};
    QThread* writer = QThread::create([&]() {
        while (!stop) {
            link->writeBytesThreadSafe("x", 1);
            QThread::usleep(50);
        }
    });
    writer->start();

    // Targets come and go on this thread while the link's thread sends to them.
    for (int i = 0; i < 2000; i++) {
        _udpConfig->addHost(sinkHost);
        _udpConfig->addHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(40000 + (i % 7)));
        _udpConfig->removeHost(sinkHost);
        if (i % 50 == 0) {
            UDPConfiguration replacement(QStringLiteral("r"));
            replacement.addHost(sinkHost);
            _udpConfig->copyFrom(&replacement);
            QCoreApplication::processEvents();
        }
    }
    stop = true;
    QVERIFY(writer->wait(5000));
    delete writer;

    _udpConfig->addHost(sinkHost);
    while (sink.hasPendingDatagrams()) {
        readOne(sink, 0);
    }
    link->writeBytesThreadSafe("last", 4);
    QByteArray got;
    for (int i = 0; i < 1000 && got != QByteArray("last"); i++) {
        got = readOne(sink, 2000);
        if (got.isEmpty()) {
            break;
        }
    }
    QCOMPARE(got, QByteArray("last"));
    link->_disconnect();
}

QTEST_GUILESS_MAIN(UDPLinkTest)
#include "UDPLinkTest.moc"
