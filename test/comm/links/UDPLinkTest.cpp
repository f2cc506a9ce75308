#include "MAVLinkLib.h"
#include "TestLinkHost.h"
#include "UDPLink.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    void busyLinkBatchesUnlessAnswerAwaited_data();
    void busyLinkBatchesUnlessAnswerAwaited();
    void writeEndsBatchWait();
    void fixedTargetThatAlsoSendsGetsOneCopy();
    void bindFailureReportsError();
    void disconnectStopsAndReconnectBinds();
    void disconnectOnOwnThreadWithDatagramWaiting();
    void forwardingLinkAsksForNoReceiveBuffer();
    void targetListChangedWhileLinkWrites();
    void onlyMavlinkSendersBecomeTargets_data();
    void onlyMavlinkSendersBecomeTargets();
    void learnedTargetsAreCapped();
    void vehicleTargetOutlastsStrangers();
    void releasedVehicleTargetMakesRoom_data();
    void releasedVehicleTargetMakesRoom();
    void silentTargetsAreForgotten();
    void portIsNotShared();
    void deliveriesTellSendersApart();
    void nestedDeliveryKeepsTheOuterSender();
    void inboxIsBoundedWhileTheMainThreadIsBusy();
    void vehicleBurstArrivesWholeInTurns();
    void addressedOnlyToTheSystemsSenders_data();
    void addressedOnlyToTheSystemsSenders();
    void vehiclesConfiguredAddressGetsWhatIsAddressedToIt();

private:
    static quint16 freePort();
    UDPLink* makeLink(quint16 localPort);
    static void connectAndWait(UDPLink* link);
    static QByteArray readOne(QUdpSocket& socket, int timeoutMs = 2000);
    static QByteArray heartbeatFrame(uint8_t sysId = 1, uint8_t seq = 0);
    // What the station sends a system: a command, a mission count, a ping answer.
    static QByteArray stationFrame(uint32_t messageId, uint8_t targetSystem, bool mavlink1 = false);
    // On the link's own thread: sends count datagrams to the link from the peer socket
    // and has the link take all of them as datagrams arriving at nowNsecs.
    static bool takeBurst(UDPLink* link, int peer, quint16 port, int count, qint64 nowNsecs);
    static bool sendAndWaitPending(UDPLink* link, int peer, quint16 port, const QByteArray& datagram);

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

QByteArray UDPLinkTest::heartbeatFrame(uint8_t sysId, uint8_t seq)
{
    mavlink_message_t message;
    mavlink_get_channel_status(MAVLINK_COMM_0)->current_tx_seq = seq;
    mavlink_msg_heartbeat_pack_chan(sysId, 1, MAVLINK_COMM_0, &message, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_ACTIVE);
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const int length = mavlink_msg_to_send_buffer(buffer, &message);
    return QByteArray(reinterpret_cast<const char*>(buffer), length);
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
    const QByteArray hello = heartbeatFrame(1, 0);
    vehicle.writeDatagram(hello, QHostAddress::LocalHost, port);
    QTRY_VERIFY_WITH_TIMEOUT(!bytesSpy.isEmpty(), 2000);
    QCOMPARE(bytesSpy.at(0).at(1).toByteArray(), hello);
    QCOMPARE(bytesSpy.at(0).at(0).value<LinkInterface*>(), link.data());

    vehicle.writeDatagram(heartbeatFrame(1, 1), QHostAddress::LocalHost, port);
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
    first.writeDatagram(heartbeatFrame(1), QHostAddress::LocalHost, port);
    QTRY_VERIFY_WITH_TIMEOUT(!bytesSpy.isEmpty(), 2000);
    second.writeDatagram(heartbeatFrame(2), QHostAddress::LocalHost, port);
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
    vehicle.writeDatagram(heartbeatFrame(), QHostAddress::LocalHost, port);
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

bool UDPLinkTest::sendAndWaitPending(UDPLink* link, int peer, quint16 port, const QByteArray& datagram)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::sendto(peer, datagram.constData(), static_cast<size_t>(datagram.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != datagram.size()) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (!link->_socket->hasPendingDatagrams()) {
        if (waited.elapsed() > 15000) {
            return false;
        }
        QThread::usleep(100);
    }
    return true;
}

bool UDPLinkTest::takeBurst(UDPLink* link, int peer, quint16 port, int count, qint64 nowNsecs)
{
    for (int i = 0; i < count; i++) {
        if (!sendAndWaitPending(link, peer, port, QByteArray(20, 'b'))) {
            return false;
        }
        // The burst's datagrams all arrive at nowNsecs, one window of the rate count;
        // the first of them finds the link quiet and is read at once.
        if (i == 0) {
            link->_datagramsArrived(nowNsecs);
        } else {
            link->_readBytes();
        }
    }
    return link->_windowDatagrams == count && !link->_socket->hasPendingDatagrams();
}

// A link taking datagrams at burst rates waits a moment to read them together, unless
// it has just written: then the next datagram is likely the answer (a mission item, a
// parameter), and the peer sends nothing more until it has been answered in turn.
void UDPLinkTest::busyLinkBatchesUnlessAnswerAwaited_data()
{
    QTest::addColumn<int>("burst");             // datagrams the link took just before
    QTest::addColumn<bool>("wroteBefore");      // it wrote 5 ms before the burst
    QTest::addColumn<bool>("wroteAfter");       // it wrote after the burst, 0.5 ms before the next datagram
    QTest::addColumn<bool>("readAtOnce");

    QTest::newRow("quiet link")                 << 3  << false << false << true;
    QTest::newRow("busy link")                  << 60 << false << false << false;
    QTest::newRow("busy link, just wrote")      << 60 << false << true  << true;
    QTest::newRow("busy link, wrote long ago")  << 60 << true  << false << false;
}

void UDPLinkTest::busyLinkBatchesUnlessAnswerAwaited()
{
    QFETCH(int, burst);
    QFETCH(bool, wroteBefore);
    QFETCH(bool, wroteAfter);
    QFETCH(bool, readAtOnce);
    constexpr qint64 ms = 1000 * 1000;

    const quint16 port = freePort();
    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QScopedPointer<UDPLink> link(makeLink(port));
    _udpConfig->addHost(QStringLiteral("127.0.0.1"), vehicle.localPort());
    connectAndWait(link.data());
    const int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    QVERIFY(peer >= 0);

    // All on the link's thread, with the arrival times given, so that neither this
    // machine's load nor the link's own event loop can move them.
    bool sent = true;
    bool timerActive = false;
    bool stillPending = false;
    QVERIFY(QMetaObject::invokeMethod(link.data(), [&]() {
        qint64 burstAt = link->_clock.nsecsElapsed();
        if (wroteBefore) {
            link->_writeBytes(QByteArray("request"));
            burstAt = link->_lastWriteNsecs + 5 * ms;
        }
        sent = takeBurst(link.data(), peer, port, burst, burstAt);
        qint64 nextAt = burstAt + ms;
        if (wroteAfter) {
            link->_writeBytes(QByteArray("request"));
            nextAt = link->_lastWriteNsecs + ms / 2;
        }
        sent = sent && sendAndWaitPending(link.data(), peer, port, QByteArray("answer"));
        link->_datagramsArrived(nextAt);
        timerActive = link->_readTimer->isActive();
        stillPending = link->_socket->hasPendingDatagrams();
        if (timerActive) {
            // The link stops on another thread than its timer's.
            link->_readTimer->stop();
            link->_readBytes();
        }
    }, Qt::BlockingQueuedConnection));
    ::close(peer);
    QVERIFY(sent);
    QCOMPARE(timerActive, !readAtOnce);
    QCOMPARE(stillPending, !readAtOnce);
    if (wroteBefore || wroteAfter) {
        QCOMPARE(readOne(vehicle, 5000), QByteArray("request"));
    }
    link->_disconnect();
}

// A write while datagrams wait for their batch reads them at once, so that the socket
// signals the answer as soon as it comes instead of after the wait.
void UDPLinkTest::writeEndsBatchWait()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());
    const int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    QVERIFY(peer >= 0);

    bool sent = true;
    bool waitingBefore = false;
    bool waitingAfter = true;
    bool pendingAfter = true;
    QVERIFY(QMetaObject::invokeMethod(link.data(), [&]() {
        const qint64 burstAt = link->_clock.nsecsElapsed();
        sent = takeBurst(link.data(), peer, port, 60, burstAt);
        sent = sent && sendAndWaitPending(link.data(), peer, port, QByteArray("telemetry"));
        link->_datagramsArrived(burstAt + 1000 * 1000);
        waitingBefore = link->_readTimer->isActive() && link->_socket->hasPendingDatagrams();
        link->_writeBytes(QByteArray("request"));
        waitingAfter = link->_readTimer->isActive();
        pendingAfter = link->_socket->hasPendingDatagrams();
    }, Qt::BlockingQueuedConnection));
    ::close(peer);
    QVERIFY(sent);
    QVERIFY(waitingBefore);
    QVERIFY(!waitingAfter);
    QVERIFY(!pendingAfter);

    // Every datagram reaches the receive path once, in order, the last one included.
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received = [&] {
        QByteArray all;
        for (const QList<QVariant>& emitted : qAsConst(bytesSpy)) {
            all += emitted.at(1).toByteArray();
        }
        return all;
    }()).endsWith("telemetry"), 15000);
    QCOMPARE(received, QByteArray(60 * 20, 'b') + QByteArray("telemetry"));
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

    vehicle.writeDatagram(heartbeatFrame(), QHostAddress::LocalHost, port);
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

// The link manager disconnects a link on the link's own thread. A datagram that arrived
// just before is still signalled by the socket in that turn of the link's event loop,
// after the link has let the socket go.
void UDPLinkTest::disconnectOnOwnThreadWithDatagramWaiting()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy disconnectedSpy(link.data(), &LinkInterface::disconnected);
    connectAndWait(link.data());

    const int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    QVERIFY(peer >= 0);
    bool pending = false;
    QMetaObject::invokeMethod(
        link.data(),
        [&]() {
            pending = sendAndWaitPending(link.data(), peer, port, heartbeatFrame());
            link->_disconnect();
            // The rest of this turn of the loop: the socket's read notifier fires.
            QCoreApplication::processEvents();
        },
        Qt::BlockingQueuedConnection);
    ::close(peer);
    QVERIFY(pending);
    QCOMPARE(disconnectedSpy.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!link->isRunning(), 3000);
    QVERIFY(!link->isConnected());

    // The link connects again and hears the next datagram.
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());
    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(heartbeatFrame(), QHostAddress::LocalHost, port);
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

    // Writes are queued to the link's thread, which on a busy machine is far behind the
    // writer: wait until it has made every one of them (its queue is first in, first out),
    // so that none is still to come and none fills the sink's buffer after the drain.
    QVERIFY(QMetaObject::invokeMethod(link.data(), [] {}, Qt::BlockingQueuedConnection));
    _udpConfig->addHost(sinkHost);
    while (sink.hasPendingDatagrams()) {
        readOne(sink, 0);
    }
    link->writeBytesThreadSafe("last", 4);
    QCOMPARE(readOne(sink, 5000), QByteArray("last"));
    link->_disconnect();
}

// A sender becomes a reply target only by sending a whole MAVLink frame with a good
// checksum within one datagram; noise from any number of ports teaches nothing.
void UDPLinkTest::onlyMavlinkSendersBecomeTargets_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("learned");
    const QByteArray frame = heartbeatFrame();
    QByteArray badChecksum = frame;
    badChecksum[badChecksum.size() - 1] = static_cast<char>(badChecksum.at(badChecksum.size() - 1) ^ 0x55);
    QTest::newRow("one byte")                   << QByteArray("\x01", 1) << false;
    QTest::newRow("header of a long frame")     << QByteArray::fromHex("FDFF00000701011E0000") << false;
    QTest::newRow("truncated frame")            << frame.left(frame.size() - 3) << false;
    QTest::newRow("bad checksum")               << badChecksum << false;
    QTest::newRow("whole frame")                << frame << true;
    QTest::newRow("whole frame after noise")    << (QByteArray("noise") + frame) << true;
}

void UDPLinkTest::onlyMavlinkSendersBecomeTargets()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, learned);
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    QSignalSpy endpointSpy(link.data(), &LinkInterface::targetEndpointChanged);
    connectAndWait(link.data());

    // Many senders of the same datagram, each from a port of its own.
    std::vector<std::unique_ptr<QUdpSocket>> senders;
    for (int i = 0; i < 50; i++) {
        senders.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(senders.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
        senders.back()->writeDatagram(datagram, QHostAddress::LocalHost, port);
    }
    QTRY_COMPARE_WITH_TIMEOUT(bytesSpy.count(), 50, 3000);
    QCOMPARE(link->sessionTargetCount(), learned ? 50 : 0);
    QCOMPARE(endpointSpy.count(), learned ? 50 : 0);

    link->writeBytesThreadSafe("reply", 5);
    QCOMPARE(readOne(*senders.front(), learned ? 2000 : 300), learned ? QByteArray("reply") : QByteArray());
    QCOMPARE(readOne(*senders.back(), learned ? 2000 : 300), learned ? QByteArray("reply") : QByteArray());
    link->_disconnect();
}

// A storm of MAVLink senders fills the list up to its limit and no further; the
// vehicle that keeps talking stays a target through it.
void UDPLinkTest::learnedTargetsAreCapped()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());

    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(heartbeatFrame(1, 0), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(link->sessionTargetCount(), 1, 2000);

    std::vector<std::unique_ptr<QUdpSocket>> storm;
    for (int i = 0; i < 3 * UDPLink::kMaxSessionTargets; i++) {
        storm.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(storm.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
        storm.back()->writeDatagram(heartbeatFrame(static_cast<uint8_t>(2 + i % 200)), QHostAddress::LocalHost, port);
        if (i % 8 == 0) {
            vehicle.writeDatagram(heartbeatFrame(1, static_cast<uint8_t>(i)), QHostAddress::LocalHost, port);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(link->sessionTargetCount() == UDPLink::kMaxSessionTargets, 3000);
    QTest::qWait(200);
    QCOMPARE(link->sessionTargetCount(), UDPLink::kMaxSessionTargets);

    link->writeBytesThreadSafe("reply", 5);
    QCOMPARE(readOne(vehicle), QByteArray("reply"));
    QCOMPARE(readOne(*storm.back()), QByteArray("reply"));      // the latest are kept
    QCOMPARE(readOne(*storm.front(), 300), QByteArray());       // the oldest made room
    link->_disconnect();
}

// A target the station's vehicle sends from is not made room for while it is heard, however
// many strangers come after it; once silent past the ageing time it goes as any other.
void UDPLinkTest::vehicleTargetOutlastsStrangers()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    link->setSessionTargetSilentMsecs(1500);
    connectAndWait(link.data());

    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(heartbeatFrame(1, 0), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(link->sessionTargetCount(), 1, 2000);
    link->keepReplyTarget(UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), vehicle.localPort()));

    std::vector<std::unique_ptr<QUdpSocket>> storm;
    for (int i = 0; i < 3 * UDPLink::kMaxSessionTargets; i++) {
        storm.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(storm.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
        storm.back()->writeDatagram(heartbeatFrame(static_cast<uint8_t>(2 + i % 200)), QHostAddress::LocalHost, port);
    }
    QTRY_VERIFY_WITH_TIMEOUT(link->sessionTargetCount() == UDPLink::kMaxSessionTargets, 3000);
    QTest::qWait(200);
    link->writeBytesThreadSafe("reply", 5);
    QCOMPARE(readOne(vehicle), QByteArray("reply"));
    QCOMPARE(readOne(*storm.back()), QByteArray("reply"));

    // Silent past the ageing time, while the strangers go on: it makes room at last.
    QTest::qWait(1700);
    for (auto& stranger : storm) {
        stranger->writeDatagram(heartbeatFrame(9), QHostAddress::LocalHost, port);
    }
    QTest::qWait(300);
    while (vehicle.hasPendingDatagrams()) {
        readOne(vehicle);
    }
    link->writeBytesThreadSafe("later", 5);
    QCOMPARE(readOne(vehicle, 300), QByteArray());
    link->_disconnect();
}

void UDPLinkTest::releasedVehicleTargetMakesRoom_data()
{
    QTest::addColumn<int>("keeps");
    QTest::addColumn<int>("releases");
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept") << 1 << 0 << true;
    // Two vehicles behind one port (a router): one of them moving on leaves it kept.
    QTest::newRow("kept by two, released by one") << 2 << 1 << true;
    // The vehicle's heartbeats come from elsewhere now: its old sender is a target as any other.
    QTest::newRow("released") << 1 << 1 << false;
    QTest::newRow("released by both") << 2 << 2 << false;
}

// A vehicle's sender stops being kept once every vehicle that kept it has let it go: the
// strangers after it, with the sender silent, then push it out as the oldest target.
void UDPLinkTest::releasedVehicleTargetMakesRoom()
{
    QFETCH(int, keeps);
    QFETCH(int, releases);
    QFETCH(bool, kept);

    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());
    auto bytesReceived = [&bytesSpy]() {
        int bytes = 0;
        for (const QList<QVariant>& args : bytesSpy) {
            bytes += args.at(1).toByteArray().size();
        }
        return bytes;
    };

    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(heartbeatFrame(1, 0), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(link->sessionTargetCount(), 1, 2000);
    const quint64 source = UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), vehicle.localPort());
    for (int i = 0; i < keeps; i++) {
        link->keepReplyTarget(source);
    }
    for (int i = 0; i < releases; i++) {
        link->releaseReplyTarget(source);
    }

    std::vector<std::unique_ptr<QUdpSocket>> storm;
    for (int i = 0; i < 2 * UDPLink::kMaxSessionTargets; i++) {
        storm.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(storm.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
        storm.back()->writeDatagram(heartbeatFrame(static_cast<uint8_t>(2 + i % 200)), QHostAddress::LocalHost, port);
    }
    // Every datagram handed on: every sender has been learned or turned away.
    const int frameBytes = heartbeatFrame().size();
    QTRY_COMPARE_WITH_TIMEOUT(bytesReceived(), frameBytes * int(1 + storm.size()), 5000);
    QCOMPARE(link->sessionTargetCount(), UDPLink::kMaxSessionTargets);
    link->writeBytesThreadSafe("reply", 5);
    QCOMPARE(readOne(*storm.back()), QByteArray("reply"));
    QCOMPARE(readOne(vehicle, kept ? 2000 : 300), kept ? QByteArray("reply") : QByteArray());
    link->_disconnect();
}

void UDPLinkTest::silentTargetsAreForgotten()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    link->setSessionTargetSilentMsecs(1000);
    connectAndWait(link.data());

    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(heartbeatFrame(1, 0), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(link->sessionTargetCount(), 1, 2000);
    link->writeBytesThreadSafe("one", 3);
    QCOMPARE(readOne(vehicle), QByteArray("one"));

    // While it talks it stays, though longer than the silence limit in all.
    for (int i = 1; i <= 8; i++) {
        QTest::qWait(200);
        vehicle.writeDatagram(QByteArray("x"), QHostAddress::LocalHost, port);
    }
    link->writeBytesThreadSafe("two", 3);
    QCOMPARE(readOne(vehicle), QByteArray("two"));

    // Silent: the next write finds it gone and sends it nothing.
    QTest::qWait(2000);
    link->writeBytesThreadSafe("three", 5);
    QCOMPARE(readOne(vehicle, 300), QByteArray());
    QTRY_COMPARE(link->sessionTargetCount(), 0);

    // Back with a frame: learned again.
    vehicle.writeDatagram(heartbeatFrame(1, 1), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(link->sessionTargetCount(), 1, 2000);
    link->writeBytesThreadSafe("four", 4);
    QCOMPARE(readOne(vehicle), QByteArray("four"));
    link->_disconnect();
}

// Nobody else, not even this user, can bind the link's port beside it and take the
// vehicle's datagrams.
void UDPLinkTest::portIsNotShared()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());

    QUdpSocket sharing;
    QVERIFY(!sharing.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    QUdpSocket loopbackOnly;
    QVERIFY(!loopbackOnly.bind(QHostAddress::LocalHost, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));

    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    QVERIFY(fd >= 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::close(fd);
    QCOMPARE(bound, -1);

    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    vehicle.writeDatagram(heartbeatFrame(), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(bytesSpy.count(), 1, 2000);
    link->_disconnect();
}

// Datagrams of two senders that queued up together reach the receivers in runs of
// one sender each, and during each delivery the link names its sender.
void UDPLinkTest::deliveriesTellSendersApart()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QList<QPair<quint64, QByteArray>> deliveries;
    connect(link.data(), &LinkInterface::bytesReceived, this, [&](LinkInterface* l, const QByteArray& data) {
        deliveries.append({ l->receiveSource(), data });
    }, Qt::DirectConnection);
    connectAndWait(link.data());

    QSemaphore started;
    QSemaphore release;
    QMetaObject::invokeMethod(link.data(), [&]() { started.release(); release.acquire(); }, Qt::QueuedConnection);
    QVERIFY(started.tryAcquire(1, 3000));
    QUdpSocket a;
    QUdpSocket b;
    QVERIFY(a.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(b.bind(QHostAddress(QHostAddress::LocalHost), 0));
    a.writeDatagram(QByteArray("a1"), QHostAddress::LocalHost, port);
    a.writeDatagram(QByteArray("a2"), QHostAddress::LocalHost, port);
    b.writeDatagram(QByteArray("b1"), QHostAddress::LocalHost, port);
    a.writeDatagram(QByteArray("a3"), QHostAddress::LocalHost, port);
    QTest::qWait(200);
    release.release();

    QTRY_COMPARE(deliveries.count(), 3);
    const quint64 keyA = UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), a.localPort());
    const quint64 keyB = UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), b.localPort());
    QVERIFY(keyA != keyB);
    QCOMPARE(deliveries[0], qMakePair(keyA, QByteArray("a1a2")));
    QCOMPARE(deliveries[1], qMakePair(keyB, QByteArray("b1")));
    QCOMPARE(deliveries[2], qMakePair(keyA, QByteArray("a3")));
    QCOMPARE(link->receiveSource(), quint64(0));
    link->_disconnect();
}

// A receiver that runs an event loop of its own while it handles a delivery (a dialog,
// a wait) lets the link deliver what came meanwhile inside it; once that is over, the
// rest of the outer delivery is still named by its own sender, and after it none.
void UDPLinkTest::nestedDeliveryKeepsTheOuterSender()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QUdpSocket a;
    QUdpSocket b;
    QVERIFY(a.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(b.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint64 keyA = UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), a.localPort());
    const quint64 keyB = UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), b.localPort());
    QList<QPair<quint64, QByteArray>> deliveries;
    quint64 afterNested = 0;
    bool nested = false;
    connect(link.data(), &LinkInterface::bytesReceived, this, [&](LinkInterface* l, const QByteArray& data) {
        deliveries.append({ l->receiveSource(), data });
        if (data == "a1" && !nested) {
            nested = true;
            b.writeDatagram(QByteArray("b1"), QHostAddress::LocalHost, port);
            QTRY_COMPARE_WITH_TIMEOUT(deliveries.count(), 2, 5000);
            afterNested = l->receiveSource();
        }
    }, Qt::DirectConnection);
    connectAndWait(link.data());

    a.writeDatagram(QByteArray("a1"), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(deliveries.count(), 2, 5000);
    QCOMPARE(deliveries[0], qMakePair(keyA, QByteArray("a1")));
    QCOMPARE(deliveries[1], qMakePair(keyB, QByteArray("b1")));
    QCOMPARE(afterNested, keyA);
    QCOMPARE(link->receiveSource(), quint64(0));
    link->_disconnect();
}

// The main thread does not turn while a stranger sends far more than the link keeps for
// it: what waits for the main thread stays bounded, and a vehicle's own sender still has
// room for everything it sent meanwhile.
void UDPLinkTest::inboxIsBoundedWhileTheMainThreadIsBusy()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());
    QUdpSocket stranger;
    QUdpSocket vehicle;
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    link->keepReplyTarget(UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), vehicle.localPort()));

    constexpr int kDatagram = 8000;
    constexpr int kStrangerDatagrams = 150;     // 1.2 MB
    constexpr int kVehicleDatagrams = 20;
    for (int i = 0; i < kStrangerDatagrams; i++) {
        stranger.writeDatagram(QByteArray(kDatagram, 's'), QHostAddress::LocalHost, port);
        QThread::msleep(1);
    }
    for (int i = 0; i < kVehicleDatagrams; i++) {
        vehicle.writeDatagram(QByteArray(kDatagram, 'v'), QHostAddress::LocalHost, port);
        QThread::msleep(1);
    }
    QThread::msleep(300);
    QCOMPARE(bytesSpy.count(), 0);

    qint64 strangerBytes = 0;
    qint64 vehicleBytes = 0;
    const auto count = [&]() {
        strangerBytes = 0;
        vehicleBytes = 0;
        for (const QList<QVariant>& delivery : qAsConst(bytesSpy)) {
            const QByteArray bytes = delivery.at(1).toByteArray();
            strangerBytes += bytes.count('s');
            vehicleBytes += bytes.count('v');
        }
        return vehicleBytes;
    };
    QTRY_COMPARE(count(), qint64(kVehicleDatagrams * kDatagram));
    QTest::qWait(100);
    count();
    QVERIFY2(strangerBytes <= 256 * 1024, qPrintable(QString::number(strangerBytes)));
    QVERIFY2(strangerBytes >= 128 * 1024, qPrintable(QString::number(strangerBytes)));

    // Once the main thread has taken it, the link takes the stranger's datagrams again.
    stranger.writeDatagram(QByteArray(kDatagram, 's'), QHostAddress::LocalHost, port);
    const qint64 before = strangerBytes;
    QTRY_VERIFY((count(), strangerBytes == before + kDatagram));
    link->_disconnect();
}

// A file transfer from the vehicle bursts past what strangers may leave waiting: a
// megabyte sent while the main thread is busy arrives whole, handed over in turns.
void UDPLinkTest::vehicleBurstArrivesWholeInTurns()
{
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());
    QUdpSocket vehicle;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    link->keepReplyTarget(UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), vehicle.localPort()));

    constexpr int kDatagram = 8000;
    constexpr int kDatagrams = 128;     // about 1 MB
    for (int i = 0; i < kDatagrams; i++) {
        vehicle.writeDatagram(QByteArray(kDatagram, char('a' + i % 26)), QHostAddress::LocalHost, port);
        QThread::msleep(1);
    }
    QThread::msleep(300);
    QCOMPARE(bytesSpy.count(), 0);

    QByteArray received;
    const auto total = [&]() {
        received.clear();
        for (const QList<QVariant>& delivery : qAsConst(bytesSpy)) {
            received += delivery.at(1).toByteArray();
        }
        return received.size();
    };
    QTRY_COMPARE(total(), kDatagrams * kDatagram);
    for (int i = 0; i < kDatagrams; i++) {
        QCOMPARE(received.at(i * kDatagram), char('a' + i % 26));   // in order, none lost
    }
    link->_disconnect();
}


QByteArray UDPLinkTest::stationFrame(uint32_t messageId, uint8_t targetSystem, bool mavlink1)
{
    const mavlink_channel_t channel = MAVLINK_COMM_1;
    mavlink_status_t* status = mavlink_get_channel_status(channel);
    const uint8_t flags = status->flags;
    if (mavlink1) {
        status->flags |= MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    }
    mavlink_message_t message;
    switch (messageId) {
    case MAVLINK_MSG_ID_COMMAND_LONG:
        // Nothing after the target but zeros: MAVLink 2 drops them from the payload.
        mavlink_msg_command_long_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, channel, &message, targetSystem, 0,
                                           MAV_CMD_COMPONENT_ARM_DISARM, 0, 1, 0, 0, 0, 0, 0, 0);
        break;
    case MAVLINK_MSG_ID_MISSION_COUNT:
        mavlink_msg_mission_count_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, channel, &message, targetSystem, 1, 5,
                                            MAV_MISSION_TYPE_MISSION, 0);
        break;
    case MAVLINK_MSG_ID_MANUAL_CONTROL:
        mavlink_msg_manual_control_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, channel, &message, targetSystem, 0, 0, 500, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0);
        break;
    case MAVLINK_MSG_ID_STATUSTEXT:
        mavlink_msg_statustext_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, channel, &message, MAV_SEVERITY_NOTICE, "#0v:1\np:\nt:0\nc:p", 0, 0);
        break;
    default:
        mavlink_msg_ping_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, channel, &message, 1000, 7, targetSystem, 1);
        break;
    }
    status->flags = flags;
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const int length = mavlink_msg_to_send_buffer(buffer, &message);
    return QByteArray(reinterpret_cast<const char*>(buffer), length);
}

void UDPLinkTest::addressedOnlyToTheSystemsSenders_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("sendersNamed");     // system 1 names its own sender on the link
    QTest::addColumn<bool>("toEveryPeer");
    QTest::addColumn<int>("meantFor");          // the system the data is written for; -1: as the frame says
    QTest::newRow("a command to system 1")
        << stationFrame(MAVLINK_MSG_ID_COMMAND_LONG, 1) << true << false << -1;
    QTest::newRow("a command to system 1 in MAVLink 1")
        << stationFrame(MAVLINK_MSG_ID_COMMAND_LONG, 1, true) << true << false << -1;
    QTest::newRow("a mission count to system 1")
        << stationFrame(MAVLINK_MSG_ID_MISSION_COUNT, 1) << true << false << -1;
    QTest::newRow("a ping answer to system 1")
        << stationFrame(MAVLINK_MSG_ID_PING, 1) << true << false << -1;
    // Its target field has another name than the others'.
    QTest::newRow("manual control of system 1")
        << stationFrame(MAVLINK_MSG_ID_MANUAL_CONTROL, 1) << true << false << -1;
    QTest::newRow("manual control of system 1 in MAVLink 1")
        << stationFrame(MAVLINK_MSG_ID_MANUAL_CONTROL, 1, true) << true << false << -1;
    // A frame that names no target, meant for system 1.
    QTest::newRow("a status text meant for system 1")
        << stationFrame(MAVLINK_MSG_ID_STATUSTEXT, 0) << true << false << 1;
    QTest::newRow("a status text meant for system 1 in MAVLink 1")
        << stationFrame(MAVLINK_MSG_ID_STATUSTEXT, 0, true) << true << false << 1;
    QTest::newRow("a status text for every peer")
        << stationFrame(MAVLINK_MSG_ID_STATUSTEXT, 0) << true << true << -1;
    QTest::newRow("a status text meant for system 2, which names no sender")
        << stationFrame(MAVLINK_MSG_ID_STATUSTEXT, 0) << true << true << 2;
    QTest::newRow("a command to every system")
        << stationFrame(MAVLINK_MSG_ID_COMMAND_LONG, 0) << true << true << -1;
    QTest::newRow("a command to system 2, which names no sender")
        << stationFrame(MAVLINK_MSG_ID_COMMAND_LONG, 2) << true << true << -1;
    QTest::newRow("the station's heartbeat")
        << heartbeatFrame(255) << true << true << -1;
    QTest::newRow("bytes that are no frame")
        << QByteArray("\r") << true << true << -1;
    QTest::newRow("a command to system 1, its senders no longer named")
        << stationFrame(MAVLINK_MSG_ID_COMMAND_LONG, 1) << false << true << -1;
    QTest::newRow("a status text meant for system 1, its senders no longer named")
        << stationFrame(MAVLINK_MSG_ID_STATUSTEXT, 0) << false << true << 1;
}

// Three peers send to the link: system 1's own sender, another sender of system 1's
// heartbeats (another aircraft with its id) and system 2. What the station addresses to
// system 1, by the frame's target or by the write's, goes to its own sender alone once the
// system names it; everything else, and everything once the system names none, to every peer.
void UDPLinkTest::addressedOnlyToTheSystemsSenders()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, sendersNamed);
    QFETCH(bool, toEveryPeer);
    QFETCH(int, meantFor);

    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    connectAndWait(link.data());

    QUdpSocket own;
    QUdpSocket sameId;
    QUdpSocket other;
    const uint8_t systems[] = { 1, 1, 2 };
    QUdpSocket* peers[] = { &own, &sameId, &other };
    for (int i = 0; i < 3; i++) {
        QVERIFY(peers[i]->bind(QHostAddress(QHostAddress::LocalHost), 0));
        peers[i]->writeDatagram(heartbeatFrame(systems[i]), QHostAddress::LocalHost, port);
        QTRY_COMPARE_WITH_TIMEOUT(bytesSpy.count(), i + 1, 2000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(link->sessionTargetCount(), 3, 2000);

    const quint64 ownSender = UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), own.localPort());
    link->setSystemSenders(1, &ownSender, 1);
    if (!sendersNamed) {
        link->setSystemSenders(1, nullptr, 0);
    }

    // A heartbeat after it goes to every peer: a peer that was not sent the data reads
    // the heartbeat first.
    const QByteArray after = heartbeatFrame(255, 9);
    if (meantFor < 0) {
        link->writeBytesThreadSafe(data.constData(), data.size());
    } else {
        link->writeBytesToSystemThreadSafe(data.constData(), data.size(), static_cast<uint8_t>(meantFor));
    }
    link->writeBytesThreadSafe(after.constData(), after.size());
    QCOMPARE(readOne(own), data);
    QCOMPARE(readOne(sameId), toEveryPeer ? data : after);
    QCOMPARE(readOne(other), toEveryPeer ? data : after);
    link->_disconnect();
}

// The vehicle's sender is also the link's configured target: once it has not been heard
// for the ageing time it is no longer a learned target, and what is addressed to its
// system still reaches it there.
void UDPLinkTest::vehiclesConfiguredAddressGetsWhatIsAddressedToIt()
{
    QUdpSocket own;
    QVERIFY(own.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 port = freePort();
    QScopedPointer<UDPLink> link(makeLink(port));
    _udpConfig->addHost(QStringLiteral("127.0.0.1"), own.localPort());
    link->setSessionTargetSilentMsecs(50);
    connectAndWait(link.data());
    own.writeDatagram(heartbeatFrame(1), QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(link->sessionTargetCount(), 1, 2000);
    const quint64 ownSender = UDPLink::sourceKey(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), own.localPort());
    link->setSystemSenders(1, &ownSender, 1);

    // Silent: every write ages the learned targets.
    const QByteArray station = heartbeatFrame(255);
    QTRY_VERIFY_WITH_TIMEOUT((link->writeBytesThreadSafe(station.constData(), station.size()), link->sessionTargetCount() == 0), 5000);
    const QByteArray marker = heartbeatFrame(255, 77);
    link->writeBytesThreadSafe(marker.constData(), marker.size());
    QByteArray read;
    for (int i = 0; i < 1000 && read != marker; i++) {
        read = readOne(own);
        QVERIFY(!read.isEmpty());
    }

    const QByteArray command = stationFrame(MAVLINK_MSG_ID_COMMAND_LONG, 1);
    link->writeBytesThreadSafe(command.constData(), command.size());
    QCOMPARE(readOne(own), command);
    link->_disconnect();
}

QTEST_GUILESS_MAIN(UDPLinkTest)
#include "UDPLinkTest.moc"
