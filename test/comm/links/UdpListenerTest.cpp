/*
 * Runs the listener, the line device and the API object against real UDP sockets on the local
 * host, and checks them through signals, return values and state accessors. QtTest calls the
 * private slots one after another, and a slot with a _data partner runs once per data row. Each
 * test builds its own objects, so no state passes from one to the next. Incoming datagrams are
 * handled by the event loop, so checks for an arrival poll with the QTRY macros, while checks that
 * nothing arrived first wait a fixed time. Ports that have to receive are picked by the system,
 * which keeps the tests clear of services already running.
 */
#include <QtTest>
#include <QSignalSpy>
#include <QProcess>
#include <QUdpSocket>
#include <QNetworkDatagram>
#include <unistd.h>

#include "UdpApi.h"
#include "UdpIODevice.h"
#include "UdpListener.h"

// The UDP listener and the NMEA line device with real sockets on 127.0.0.1.
class UdpListenerTest : public QObject
{
    Q_OBJECT

private slots:
    void unicastReceives();
    // QtTest finds the data function by its name, the test's name plus _data, so both have to be
    // renamed together.
    void invalidSettings_data();
    void invalidSettings();
    void disableAndSameSettings();
    void blacklist_data();
    void blacklist();
    void multicastOnLoopbackDropsOwnDatagrams();

    void linesAcrossDatagrams();
    void shortReadKeepsTheRest();
    void foreignSenderIsDropped();
    void bufferIsBounded();

    void apiListeners();
    void apiSendsAndCachesSockets();
    void apiRefusesBadDestinations();

private:
    static quint16 freePort();
};

// Binding to port 0 makes the system pick an unused port, whose number is read back. The socket
// closes on return, so the caller can bind the number, but nothing reserves it in the meantime.
quint16 UdpListenerTest::freePort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return s.localPort();
}

void UdpListenerTest::unicastReceives()
{
    const quint16 port = freePort();
    // Construction alone binds the socket; the checks below run without any start call or event
    // loop pass.
    UdpListener listener(QStringLiteral("127.0.0.1"), port);
    QSignalSpy received(&listener, &UdpListener::messageReceived);
    // A unicast address belongs to no particular interface, so success shows as the single entry
    // "N/A". An empty list means that nothing is bound.
    QCOMPARE(listener.boundInterfaces(), QStringList{ "N/A" });
    // The timers run only while a setup still has to be retried; compare invalidSettings, where
    // they stay on.
    QVERIFY(!listener.timersRunning());
    QCOMPARE(listener.socketString(), QStringLiteral("127.0.0.1:%1").arg(port));
    QCOMPARE(listener.stringSelf(), QStringLiteral("127.0.0.1:%1 ENABLED").arg(port));

    QUdpSocket sender;
    sender.writeDatagram("one", QHostAddress::LocalHost, port);
    sender.writeDatagram("two", QHostAddress::LocalHost, port);
    // One signal per datagram is expected, with the payloads kept apart.
    QTRY_COMPARE(received.count(), 2);
    // The first index picks the emission, the second the argument of the signal.
    QCOMPARE(received[0][0].toByteArray(), QByteArray("one"));
    QCOMPARE(received[1][0].toByteArray(), QByteArray("two"));
}

void UdpListenerTest::invalidSettings_data()
{
    QTest::addColumn<QString>("ip");
    // The column is int so that the bad values reach the listener unchanged. As quint16, 70000
    // would wrap to 4464 and -1 to 65535, both of which are in range.
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("warning");
    QTest::newRow("not an address") << "vehicle" << 14555 << "Invalid destination address";
    QTest::newRow("port too large") << "127.0.0.1" << 70000 << "Invalid destination port";
    QTest::newRow("negative port")  << "127.0.0.1" << -1 << "Invalid destination port";
}

void UdpListenerTest::invalidSettings()
{
    QFETCH(QString, ip);
    QFETCH(int, port);
    QFETCH(QString, warning);
    // Has to be registered before the listener is built, because the warning is logged during
    // construction. The test also fails if the expected warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    UdpListener listener(ip, port);
    QVERIFY(listener.boundInterfaces().isEmpty());
    QVERIFY(listener.timersRunning());   // tried again at every pass
}

void UdpListenerTest::disableAndSameSettings()
{
    const quint16 port = freePort();
    UdpListener listener(QStringLiteral("127.0.0.1"), port);
    QSignalSpy settings(&listener, &UdpListener::networkSettingsChanged);
    listener.setIp(QStringLiteral("127.0.0.1"));
    listener.setPort(port);
    // Both setters were given the value already held, so neither may announce a change.
    QCOMPARE(settings.count(), 0);
    listener.setEnabled(false);
    QCOMPARE(listener.stringSelf(), QStringLiteral("127.0.0.1:%1 DISABLED").arg(port));
    QVERIFY(listener.boundInterfaces().isEmpty());
    // Being disabled is not a failed setup, so no retry may bring the socket back.
    QVERIFY(!listener.timersRunning());
    QSignalSpy received(&listener, &UdpListener::messageReceived);
    QUdpSocket sender;
    sender.writeDatagram("x", QHostAddress::LocalHost, port);
    // An absence cannot be polled for. The wait gives the event loop time to deliver the datagram
    // if a socket had been left open.
    QTest::qWait(100);
    QCOMPARE(received.count(), 0);
    listener.setEnabled(true);
    QCOMPARE(listener.boundInterfaces(), QStringList{ "N/A" });
    // A new port: rebound there.
    const quint16 other = freePort();
    // Takes effect at once: the datagram below is sent straight after the call and has to arrive
    // on the new port.
    listener.setPort(other);
    // Still one, although the listener was switched off and on before: setEnabled does not count
    // as a change of network settings.
    QCOMPARE(settings.count(), 1);
    sender.writeDatagram("y", QHostAddress::LocalHost, other);
    QTRY_COMPARE(received.count(), 1);
}

void UdpListenerTest::blacklist_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("excluded");
    // The rows fix how an entry matches: from the start of the name, not anywhere inside it. So
    // "lo" covers "lo" and "lo:1" but not "wlo1", and "docker" covers "docker0".
    const QStringList def{ "lo", "docker" };
    QTest::newRow("lo")        << def << "lo" << true;
    QTest::newRow("wlo1")      << def << "wlo1" << false;   // a wireless card, not the loopback
    QTest::newRow("lo alias")  << def << "lo:1" << true;
    QTest::newRow("docker0")   << def << "docker0" << true;
    QTest::newRow("eth0")      << def << "eth0" << false;
    QTest::newRow("empty")     << def << "" << true;
    QTest::newRow("empty entry excludes all") << QStringList{ "" } << "eth0" << true;
}

void UdpListenerTest::blacklist()
{
    QFETCH(QStringList, list);
    QFETCH(QString, name);
    QFETCH(bool, excluded);
    // The address and port do not matter here, since the name check is called directly.
    UdpListener listener(QStringLiteral("127.0.0.1"), 0);
    listener.setIfaceBlacklist(list);
    QCOMPARE(listener.ifaceIsBlacklisted(name), excluded);
}

void UdpListenerTest::multicastOnLoopbackDropsOwnDatagrams()
{
    // Multicast over the loopback interface: only in a namespace of our own.
    if (geteuid() != 0 || QProcess::execute("ip", { "link", "set", "lo", "multicast", "on" }) != 0 ||
        QProcess::execute("ip", { "route", "replace", "224.0.0.0/4", "dev", "lo" }) != 0) {
        // Without root the condition above stops at its first part, so the ip commands are not
        // run. QSKIP leaves the function, and nothing below is executed.
        QSKIP("needs root in a network namespace of its own to route multicast over lo");
    }
    const quint16 port = freePort();
    {
        // The default blacklist leaves no interface here, and an interface once
        // ignored stays ignored when the blacklist changes.
        UdpListener listener(QStringLiteral("239.255.0.1"), port);
        QVERIFY(listener.boundInterfaces().isEmpty());
        // Having no usable interface is treated as a state that may pass, so the retry goes on.
        QVERIFY(listener.timersRunning());
        listener.setIfaceBlacklist({ QStringLiteral("docker") });
        QVERIFY(listener.boundInterfaces().isEmpty());
    }
    // Set up before the first pass with a valid address.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid destination address"));
    UdpListener listener(QString(), port);
    listener.setIfaceBlacklist({ QStringLiteral("docker") });
    // The new address triggers a pass immediately, and by then the blacklist no longer covers lo.
    listener.setIp(QStringLiteral("239.255.0.1"));
    QCOMPARE(listener.boundInterfaces(), QStringList{ "lo" });
    QSignalSpy received(&listener, &UdpListener::messageReceived);
    // Received on lo but sent from lo's own address: the station's own datagram.
    QUdpSocket sender;
    QVERIFY(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    sender.setMulticastInterface(QNetworkInterface::interfaceFromName("lo"));
    QUdpSocket probe;
    // The probe joins the same group and port to prove delivery; without it a count of zero could
    // also mean that nothing was sent. ShareAddress lets it bind a port that the listener already
    // holds.
    QVERIFY(probe.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress));
    QVERIFY(probe.joinMulticastGroup(QHostAddress("239.255.0.1"), QNetworkInterface::interfaceFromName("lo")));
    sender.writeDatagram("own", QHostAddress("239.255.0.1"), port);
    QTRY_VERIFY(probe.hasPendingDatagrams());   // it did arrive
    QTest::qWait(100);
    QCOMPARE(received.count(), 0);
}

// ---- NMEA line device -------------------------------------------------------

void UdpListenerTest::linesAcrossDatagrams()
{
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket sender;
    const QByteArray gga = "$GPGGA,120000.00,4723.86452,N,00832.73564,E,1,10,0.9,488.0,M,48.0,M,,*5B\r\n";
    const QByteArray rmc = "$GPRMC,120000.00,A,4723.86452,N,00832.73564,E,0.0,0.0,271226,,,A*60\r\n";
    sender.writeDatagram(gga + rmc, QHostAddress::LocalHost, device.localPort());
    QTRY_VERIFY(device.canReadLine());
    // The line end stays part of the returned line, so the result equals the sentence with its
    // "\r\n".
    QCOMPARE(device.readLine(), gga);
    QCOMPARE(device.readLine(), rmc);
    QVERIFY(!device.canReadLine());

    // One sentence in two datagrams, then a datagram starting with the newline.
    sender.writeDatagram(gga.left(20), QHostAddress::LocalHost, device.localPort());
    QTest::qWait(100);
    // The first 20 bytes hold no newline, so the device has to keep them without offering a line.
    QVERIFY(!device.canReadLine());
    sender.writeDatagram(gga.mid(20), QHostAddress::LocalHost, device.localPort());
    QTRY_VERIFY(device.canReadLine());
    QCOMPARE(device.readLine(), gga);
    sender.writeDatagram("abc", QHostAddress::LocalHost, device.localPort());
    // The newline completes "abc" from the datagram before it, while "rest" stays behind as the
    // start of an unfinished line.
    sender.writeDatagram("\nrest", QHostAddress::LocalHost, device.localPort());
    QTRY_VERIFY(device.canReadLine());
    QCOMPARE(device.readLine(), QByteArray("abc\n"));
}

void UdpListenerTest::shortReadKeepsTheRest()
{
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket sender;
    sender.writeDatagram(QByteArray(29, 'x') + '\n', QHostAddress::LocalHost, device.localPort());
    QTRY_VERIFY(device.canReadLine());
    char part[11];
    QCOMPARE(device.readLine(part, sizeof part), qint64(10));   // ten bytes and the terminating zero
    QVERIFY(device.canReadLine());
    // 30 bytes were sent and 10 taken, so 19 letters and the newline remain.
    QCOMPARE(device.readLine(), QByteArray(19, 'x') + '\n');
}

void UdpListenerTest::foreignSenderIsDropped()
{
    // A position from another host would steer follow-me: only loopback by
    // default, or the one sender configured.
    UdpIODevice device;
    // Bound to every IPv4 address, so it is the sender filter and not the bind address that
    // decides what gets in.
    QVERIFY(device.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    device.setAllowedSender(QHostAddress("127.0.0.2"));
    QUdpSocket fromLocalhost;
    QVERIFY(fromLocalhost.bind(QHostAddress("127.0.0.1"), 0));
    QUdpSocket fromAllowed;
    QVERIFY(fromAllowed.bind(QHostAddress("127.0.0.2"), 0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped"));
    fromLocalhost.writeDatagram("$GPGGA,foreign\n", QHostAddress::LocalHost, device.localPort());
    // Waiting for the drop first proves that the foreign datagram was handled before the allowed
    // one is sent.
    QTRY_COMPARE(device.droppedDatagrams(), 1);
    fromAllowed.writeDatagram("$GPGGA,ok\n", QHostAddress::LocalHost, device.localPort());
    QTRY_VERIFY(device.canReadLine());
    QCOMPARE(device.readLine(), QByteArray("$GPGGA,ok\n"));
}

void UdpListenerTest::bufferIsBounded()
{
    UdpIODevice device;
    QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket sender;
    const QByteArray chunk(8000, 'z');
    // 20 times 8000 gives 160000 bytes without a line end. The test relies on this being more than
    // kMaxBufferSize, so raising that limit may need more rounds.
    for (int i = 0; i < 20; i++) {
        sender.writeDatagram(chunk, QHostAddress::LocalHost, device.localPort());
        // Lets the device empty its socket between sends, so that the system's receive buffer does
        // not fill up and lose datagrams.
        QTest::qWait(5);
    }
    sender.writeDatagram("\n", QHostAddress::LocalHost, device.localPort());
    QTRY_VERIFY(device.canReadLine());
    // The limit of 1048576 bytes is far above what was sent, so it cannot be what shortens the
    // line.
    const QByteArray line = device.readLine(1 << 20);
    QCOMPARE(line.size(), UdpIODevice::kMaxBufferSize);
    // The newline came last and is still there, so a full buffer gives up its oldest bytes, not
    // the newest.
    QVERIFY(line.endsWith('\n'));
}

// ---- UDP API ----------------------------------------------------------------

void UdpListenerTest::apiListeners()
{
    UdpApi api;
    QSignalSpy changed(&api, &UdpApi::listenersChanged);
    const quint16 port = freePort();
    UdpListener* first = api.createLocalhostListener(port);
    QVERIFY(first);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Listener already exists for"));
    // A duplicate is refused with null, and the signal count below stays at one.
    QVERIFY(!api.createLocalhostListener(port));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(api.getOrCreateListener(QStringLiteral("127.0.0.1"), port), first);
    // With true as the last argument an existing listener is replaced instead of refused. From
    // here on, first is used only as an address to compare.
    UdpListener* second = api.createListener(QStringLiteral("127.0.0.1"), port, true);
    QVERIFY(second && second != first);
    QCOMPARE(changed.count(), 3);   // removed, then created
    QCOMPARE(api.listeners().size(), 1);
    QVERIFY(!api.removeListener(QStringLiteral("127.0.0.1"), port + 1));
    QCOMPARE(changed.count(), 3);
    QSignalSpy received(second, &UdpListener::messageReceived);
    api.sendData(QStringLiteral("hello"), QStringLiteral("127.0.0.1"), port);
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received[0][0].toByteArray(), QByteArray("hello"));
    QVERIFY(api.removeListener(second));
    QVERIFY(api.listeners().isEmpty());
}

void UdpListenerTest::apiSendsAndCachesSockets()
{
    UdpApi api;
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    api.sendData(QByteArray("a"), QStringLiteral("127.0.0.1"), receiver.localPort());
    api.sendData(QByteArray("b"), QStringLiteral("127.0.0.1"), receiver.localPort());
    QList<QNetworkDatagram> got;
    // Each try drains what has arrived and keeps it in got, so the two datagrams may come in on
    // different tries.
    QTRY_VERIFY([&] {
        while (receiver.hasPendingDatagrams()) {
            got.append(receiver.receiveDatagram());
        }
        return got.size() >= 2;
    }());
    const QNetworkDatagram a = got[0];
    const QNetworkDatagram b = got[1];
    QCOMPARE(a.data(), QByteArray("a"));
    // Two sockets would have been given different source ports, so equal ports show that the
    // socket was reused.
    QCOMPARE(a.senderPort(), b.senderPort());   // one cached socket
    QCOMPARE(api.sendSocketCount(), 1);
    // Idle for longer than its lifetime: the socket goes.
    QTRY_COMPARE_WITH_TIMEOUT(api.sendSocketCount(), 0, UdpApi::kSendSocketTtlMs + 3000);
}

void UdpListenerTest::apiRefusesBadDestinations()
{
    UdpApi api;
    api.sendData(QByteArray("x"), QStringLiteral("vehicle.local"), 14550);
    api.sendData(QByteArray("x"), QStringLiteral("127.0.0.1"), 65536);
    api.sendData(QByteArray("x"), QStringLiteral("127.0.0.1"), -1);
    // Host names are not resolved, and 65536 is one above the highest port. The three calls are
    // turned away before a socket is created.
    QCOMPARE(api.sendSocketCount(), 0);
    // Multicast with no interface types: nothing goes out.
    api.sendData(QByteArray("x"), QStringLiteral("239.255.0.1"), 14550, QVariantList());
    QCOMPARE(api.sendSocketCount(), 0);
}

// Supplies a main with a QCoreApplication, which gives the sockets and timers an event loop
// without needing a display.
QTEST_GUILESS_MAIN(UdpListenerTest)
#include "UdpListenerTest.moc"
