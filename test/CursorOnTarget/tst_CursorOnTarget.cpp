// The Cursor-on-Target exchange: the events the station writes, the fragments large
// ones travel in, the reading of received events into entities, and the service on
// loopback sockets (UDP, TCP, and multicast over lo in a network namespace of its own)
// with its entity table, map icons and AR markers on a settable clock.

#include "CoTEntity.h"
#include "CoTMessageBuilder.h"
#include "CoTTestSupport.h"
#include "OwnNamespaceMulticast.h"
#include "CursorOnTarget.h"
#include "CursorOnTargetSettings.h"
#include "MapIconManager.h"
#include "Fact.h"
#include "TAKBridgeServiceSettings.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QSocketNotifier>
#include <QtCore/QtEndian>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
#include <QtTest>

#include <unistd.h>

#include <atomic>

namespace {

// A whole second in UTC, because the station writes its times without a fraction: an event stamped
// with it reads back as exactly the same time.
const QDateTime kStart(QDate(2026, 5, 1), QTime(10, 0, 0), Qt::UTC);
// Carries no altitude, so it also shows how a missing one is written: the station's own event puts
// hae 0.000000000, while a marker without altitude puts nan.
const QGeoCoordinate kStation(52.1, 4.2);

// Port 0 lets the kernel choose. The socket closes on return, which frees the number for the
// caller to bind; nothing reserves it in between.
quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return socket.localPort();
}

// The first arg() call fills %1 to %5 in one pass, with %3 used for both time and start; the two
// later calls each take the lowest marker left, so lat goes to %6 and lon to %7. Six decimals are
// enough for 52.2 to read back as 52.2. The altitude is fixed at 12.5, which the lifecycle test
// compares against.
QByteArray cotEvent(const QString& uid, const QString& type, const QDateTime& stale, double lat = 52.2, double lon = 4.3,
                 const QString& callsign = QString())
{
    // Without a callsign the detail element stays empty, and the entity is then named after its
    // uid.
    const QString contact = callsign.isEmpty() ? QString() : QStringLiteral("<contact callsign=\"%1\"/>").arg(callsign);
    return QStringLiteral("<?xml version=\"1.0\"?><event version=\"2.0\" uid=\"%1\" type=\"%2\" time=\"%3\" start=\"%3\" stale=\"%4\" how=\"h-g-i-g-o\">"
                          "<detail>%5</detail><point lat=\"%6\" lon=\"%7\" hae=\"12.5\" ce=\"9\" le=\"9\"/></event>")
        .arg(uid, type, kStart.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ")),
             stale.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ")), contact)
        .arg(lat, 0, 'f', 6)
        .arg(lon, 0, 'f', 6)
        .toUtf8();
}

// Attribute values of the first element with this name.
QXmlStreamAttributes attributesOf(const QByteArray& document, const QString& element)
{
    QXmlStreamReader reader(document);
    // atEnd() also turns true on an XML error, so a broken document ends the loop. The caller then
    // gets an empty set, whose values are empty strings, and its comparisons fail.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == element) {
            return reader.attributes();
        }
    }
    return {};
}

// The datagrams that arrive within the time, up to a number.
QList<QByteArray> receive(QUdpSocket& socket, int atMost, int timeoutMs)
{
    // Returns fewer than asked when the time runs out, so callers check the size before they index
    // into the list.
    QList<QByteArray> datagrams;
    QElapsedTimer elapsed;
    elapsed.start();
    while (datagrams.size() < atMost && elapsed.elapsed() < timeoutMs) {
        if (socket.hasPendingDatagrams()) {
            datagrams << socket.receiveDatagram().data();
        } else {
            // qWait() runs the event loop, so a service living in this thread keeps its timers and
            // sockets going while the test waits.
            QTest::qWait(10);
        }
    }
    return datagrams;
}

// A socket of this process as the kernel lists it in /proc/net.
struct KernelSocket {
    bool         tcp = false;
    QHostAddress local;
    quint16      localPort = 0;
    QHostAddress remote;
    quint16      remotePort = 0;
    int          state = 0;         // 0x0A: listening (TCP)
};

QHostAddress kernelAddress(const QString& hex)
{
    if (hex.size() == 8) {
        return QHostAddress(qbswap(hex.toUInt(nullptr, 16)));
    }
    Q_IPV6ADDR bytes;
    for (int word = 0; word < 4; word++) {
        const quint32 value = hex.mid(word * 8, 8).toUInt(nullptr, 16);
        for (int b = 0; b < 4; b++) {
            bytes[word * 4 + b] = quint8(value >> (8 * b));
        }
    }
    QHostAddress address(bytes);
    // An IPv4 address seen through an IPv6 socket.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // The prefix test limits the conversion to addresses of the form ::ffff:a.b.c.d. The
    // unspecified address :: stays an IPv6 address instead of turning into 0.0.0.0.
    return isV4 && !address.isNull() && hex.startsWith(QLatin1String("0000000000000000FFFF0000")) ? QHostAddress(v4) : address;
}

// The UDP and TCP sockets this process holds, read from the kernel's tables.
QList<KernelSocket> ownSockets()
{
    // The tables under /proc/net list the sockets of the whole network namespace, whoever holds
    // them. The inode numbers behind this process's descriptors pick out its own rows.
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The descriptor links of sockets point at no real path, so Qt treats them as broken links and
    // lists them only with QDir::System.
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        const int open = target.indexOf(QLatin1String("socket:["));
        if (open >= 0) {
            // The link reads like socket:[4711]. Skipping the 8 characters of the opening and
            // chopping the closing bracket leaves 4711, the text that the inode column holds.
            inodes.insert(target.mid(open + 8).chopped(1));
        }
    }
    QList<KernelSocket> sockets;
    for (const char* table : { "udp", "udp6", "tcp", "tcp6" }) {
        QFile file(QStringLiteral("/proc/net/") + QLatin1String(table));
        // A table can be absent, for instance udp6 and tcp6 on a kernel without IPv6. It then adds
        // no sockets.
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The first line holds the column titles.
        file.readLine();
        while (!file.atEnd()) {
            // Columns are padded with a varying number of spaces, so they are collapsed before the
            // split. Field 1 is the local address and port, 2 the remote one, 3 the state and 9
            // the inode.
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
            if (fields.size() < 10 || !inodes.contains(fields[9])) {
                continue;
            }
            KernelSocket socket;
            socket.tcp = table[0] == 't';
            socket.local = kernelAddress(fields[1].section(QLatin1Char(':'), 0, 0));
            socket.localPort = quint16(fields[1].section(QLatin1Char(':'), 1, 1).toUInt(nullptr, 16));
            socket.remote = kernelAddress(fields[2].section(QLatin1Char(':'), 0, 0));
            socket.remotePort = quint16(fields[2].section(QLatin1Char(':'), 1, 1).toUInt(nullptr, 16));
            socket.state = int(fields[3].toUInt(nullptr, 16));
            sockets << socket;
        }
    }
    return sockets;
}


} // namespace

// Qt Test runs each private slot as a test, except init, cleanup and the slots ending in _data,
// which supply the rows. init and cleanup run around every row, so each row starts with new icons,
// markers and, if it asks for them, settings and a service.
class CursorOnTargetTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controllerEventLayout();
    void markerEvent_data();
    void markerEvent();
    void fragments_data();
    void fragments();
    void fragmentHeaderCrc();
    void tooManyFragmentsRefused();

    void entityFromEvent_data();
    void entityFromEvent();
    void entityTimes();
    void staleTimeTexts_data();
    void staleTimeTexts();
    void affiliationAndIcon_data();
    void affiliationAndIcon();

    void udpSendsStationEachTick();
    void largeEventGoesInFragments();
    void mainThreadRunsWhileFragmentsGo();
    void receivedEntityLifecycle();
    void updateReplacesEntity();
    void tcpSendKeepsPlainConnection();
    void tcpReceiveFramesStream();
    void tcpReceiveBoundsBuffer();
    void multicastExchange();
    void socketsOnTheConfiguredAddress_data();
    void socketsOnTheConfiguredAddress();
    void floodOfUidsKeepsTheTableBounded();
    void receiverHearsOnAfterAStaleReadNotice();

private:
    CursorOnTarget* _service(const QString& destination, quint16 destinationPort, quint16 incomingPort, bool sendUDP = true,
                             bool receiveUDP = true);

    SettingsManager* _manager();

    // The service keeps raw pointers to the objects in the three members above it. It is declared
    // last so that it is also destroyed first.
    std::unique_ptr<CoTTestSettings> _settings;
    std::unique_ptr<MapIconManager>  _icons;
    std::unique_ptr<RecordingMarkers> _markers;
    std::unique_ptr<CursorOnTarget>  _cot;
};

void CursorOnTargetTest::init()
{
    // The settings are made by the first case of a test function that needs them.
    _icons = std::make_unique<MapIconManager>(nullptr, nullptr);
    _markers = std::make_unique<RecordingMarkers>();
}

void CursorOnTargetTest::cleanup()
{
    // The service goes before everything it points to; resetting the markers, icons or settings
    // first would leave it with dangling pointers while it shuts down.
    _cot.reset();
    _markers.reset();
    _icons.reset();
    _settings.reset();
}

// Creates the settings on first use and returns the same manager for the rest of the row. A test
// can therefore change a setting, such as the callsign, before it calls _service(), and the
// service starts with that value.
SettingsManager* CursorOnTargetTest::_manager()
{
    if (!_settings) {
        _settings = std::make_unique<CoTTestSettings>();
    }
    return _settings->manager.get();
}

// Writes all settings first and builds the service after them, so it is already active when this
// returns. The returned pointer belongs to _cot and is valid until cleanup(). With sendUDP or
// receiveUDP false, that direction uses TCP.
CursorOnTarget* CursorOnTargetTest::_service(const QString& destination, quint16 destinationPort, quint16 incomingPort,
                                             bool sendUDP, bool receiveUDP)
{
    CursorOnTargetSettings* cot = _manager()->cursorOnTargetSettings();
    cot->cursorOnTargetDestinationAddress()->setRawValue(destination);
    cot->cursorOnTargetDestinationPort()->setRawValue(destinationPort);
    cot->cursorOnTargetIncomingPort()->setRawValue(incomingPort);
    // An empty address means loopback. The tests that care about the address change it afterwards,
    // on the running service.
    cot->cursorOnTargetIncomingAddress()->setRawValue(QString());
    cot->cursorOnTargetSendUDP()->setRawValue(sendUDP);
    cot->cursorOnTargetReceiveUDP()->setRawValue(receiveUDP);
    cot->enableCursorOnTargetOnStartup()->setRawValue(true);
    cot->enableCursorOnTarget()->setRawValue(true);
    CursorOnTarget::Environment env;
    // These are plain pointers: the fixture keeps ownership and must outlive the service.
    env.settings = _manager();
    env.icons = _icons.get();
    env.markers = _markers.get();
    // The position is asked for through a function, so a fixed place can stand in for a real
    // position source.
    env.stationPosition = [] { return kStation; };
    _cot = std::make_unique<CursorOnTarget>(env);
    // Short intervals keep the tests quick. A 50 ms tick gives about 24 sends in the 1200 ms that
    // the TCP test watches, and a 20 ms refresh notices a jump of the test clock within a few
    // turns of the event loop.
    _cot->setSendIntervalMs(50);
    _cot->setRefreshIntervalMs(20);
    return _cot.get();
}

void CursorOnTargetTest::controllerEventLayout()
{
    // The stamps in the packet come from this clock, so the expected text can hold literal times.
    CoTTestClock clock(kStart);
    // No valid position gives a null pointer, not an event with made-up coordinates.
    QVERIFY(!CoTMessageBuilder::buildControllerPacket(QStringLiteral("Skyloom"), QGeoCoordinate()));
    // The builder returns a new QByteArray that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<QByteArray> packet(CoTMessageBuilder::buildControllerPacket(QStringLiteral("Skyloom"), kStation));
    QVERIFY(packet);
    // Compared as text, so the order of the attributes, the indentation and the nine decimals
    // count as well. The stale time is two seconds after the start: 10:00:00 becomes 10:00:02.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<event how=\"m-g\" version=\"2.0\" uid=\"Skyloom\" type=\"a-f-G-E\" time=\"2026-05-01T10:00:00Z\" "
        "start=\"2026-05-01T10:00:00Z\" stale=\"2026-05-01T10:00:02Z\">\n"
        "    <detail/>\n"
        "    <point lat=\"52.100000000\" lon=\"4.200000000\" hae=\"0.000000000\" ce=\"9999999\" le=\"9999999\"/>\n"
        "</event>";
    QCOMPARE(packet->trimmed(), expected);
    // The station's own event reads back with the times it was written with.
    std::unique_ptr<CoTEntity> back(CoTEntity::fromDatagram(*packet));
    QVERIFY(back);
    // Two seconds also differs from the ten seconds given to an unreadable time, so this proves
    // that the written form was really parsed.
    QCOMPARE(back->staleTime(), kStart.addSecs(2));
    QCOMPARE(back->affiliationType(), OrvaneQmlGlobal::Friendly);
}

void CursorOnTargetTest::markerEvent_data()
{
    QTest::addColumn<QGeoCoordinate>("at");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("hae");
    // The letter becomes the middle part of the type: h gives a-h-G.
    QTest::newRow("hostile with altitude") << QGeoCoordinate(1.5, -2.25, 30) << "h" << "a-h-G" << "30.000000000";
    // A marker without altitude writes nan, which the reader accepts as "no altitude". Zero would
    // claim a height.
    QTest::newRow("friendly without altitude") << QGeoCoordinate(1.5, -2.25) << "f" << "a-f-G" << "nan";
    QTest::newRow("other") << QGeoCoordinate(0, 0, -4.5) << "o" << "a-o-G" << "-4.500000000";
}

void CursorOnTargetTest::markerEvent()
{
    QFETCH(QGeoCoordinate, at);
    QFETCH(QString, letter);
    QFETCH(QString, type);
    QFETCH(QString, hae);
    std::unique_ptr<QByteArray> packet(CoTMessageBuilder::buildMarkerPacket({ at, letter, QStringLiteral("Mk 1") }));
    QVERIFY(packet);
    // Read by attribute name rather than compared as text, so only the values matter here, not the
    // layout.
    const QXmlStreamAttributes e = attributesOf(*packet, QStringLiteral("event"));
    QCOMPARE(e.value("uid").toString(), QStringLiteral("Mk 1"));
    QCOMPARE(e.value("type").toString(), type);
    QCOMPARE(e.value("how").toString(), QStringLiteral("m-g"));
    const QXmlStreamAttributes p = attributesOf(*packet, QStringLiteral("point"));
    QCOMPARE(p.value("lat").toString(), QString::number(at.latitude(), 'f', 9));
    QCOMPARE(p.value("hae").toString(), hae);
    // As with the station's own event, an invalid position gives no packet at all.
    QVERIFY(!CoTMessageBuilder::buildMarkerPacket({ QGeoCoordinate(), letter, QStringLiteral("x") }));
}

void CursorOnTargetTest::fragments_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lastLength");
    // A fragment carries at most 1455 bytes behind a 17-byte header, 1472 in all. That is the
    // largest UDP payload that fits a 1500-byte Ethernet frame over IPv4, after 20 bytes of IP
    // header and 8 of UDP header.
    QTest::newRow("1455 bytes") << 1455 << 1 << 1455;
    QTest::newRow("2910 bytes") << 2910 << 2 << 1455;
    // One byte more than two full fragments, so the third carries a single byte.
    QTest::newRow("2911 bytes") << 2911 << 3 << 1;
    // 68 full fragments hold 98,940 bytes, which leaves 1060 for the 69th.
    QTest::newRow("100 kB") << 100000 << 69 << 100000 - 68 * 1455;
}

void CursorOnTargetTest::fragments()
{
    QFETCH(int, size);
    QFETCH(int, count);
    QFETCH(int, lastLength);
    QByteArray packet(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        // The pattern repeats every 256 bytes, and 1455 is no multiple of 256, so fragments begin
        // at different points in it: the first starts with 3, the second with 204. Swapped or
        // repeated fragments would therefore show in the joined bytes.
        packet[i] = char(i * 7 + 3);
    }
    const std::vector<QByteArray> parts = CursorOnTarget::fragments(packet, 0x0A0B0C0D);
    QCOMPARE(int(parts.size()), count);
    QByteArray joined;
    for (int i = 0; i < count; i++) {
        const QByteArray& part = parts[size_t(i)];
        // Header layout, numbers big-endian: bytes 0 to 2 are the text GFP, 3 to 6 the packet id,
        // 7 to 10 the check value, 11 and 12 the index from 0, 13 and 14 the count, 15 and 16 the
        // payload length. The payload starts at byte 17.
        const uchar* h = reinterpret_cast<const uchar*>(part.constData());
        const int length = qFromBigEndian<quint16>(h + 15);
        QCOMPARE(part.left(3), QByteArray("GFP"));
        QCOMPARE(qFromBigEndian<quint32>(h + 3), 0x0A0B0C0Du);
        QCOMPARE(qFromBigEndian<quint32>(h + 7), CursorOnTarget::fragmentHeaderCrc(0x0A0B0C0D, quint16(i), quint16(count), quint16(length)));
        QCOMPARE(int(qFromBigEndian<quint16>(h + 11)), i);
        QCOMPARE(int(qFromBigEndian<quint16>(h + 13)), count);
        QCOMPARE(length, i == count - 1 ? lastLength : 1455);
        QCOMPARE(part.size(), 17 + length);
        QVERIFY(part.size() <= 1472);
        joined += part.mid(17);
    }
    QCOMPARE(joined, packet);
}

void CursorOnTargetTest::fragmentHeaderCrc()
{
    // A literal value pins the algorithm and the order of the fields. The fragments test compares
    // the headers with this same function and would not notice if both changed together.
    QCOMPARE(CursorOnTarget::fragmentHeaderCrc(0x0A0B0C0D, 0, 3, 1455), 0xB6E704F5u);
    // The check covers the header fields only: another payload of the same length
    // gives the same header.
    const QByteArray a(1455 * 3, 'a');
    // The changed byte lies in the first fragment, and both packets make three full fragments. The
    // header inputs are thus the same as in the literal case above: id 0x0A0B0C0D, index 0, count
    // 3, length 1455.
    QByteArray b = a;
    b[10] = 'b';
    QCOMPARE(CursorOnTarget::fragments(a, 0x0A0B0C0D)[0].left(17), CursorOnTarget::fragments(b, 0x0A0B0C0D)[0].left(17));
    QCOMPARE(CursorOnTarget::fragments(a, 0x0A0B0C0D)[0].mid(7, 4), QByteArray::fromHex("B6E704F5"));
}

void CursorOnTargetTest::tooManyFragmentsRefused()
{
    // 65535 fragments hold 95,353,425 bytes; one byte more is refused.
    QCOMPARE(CursorOnTarget::fragmentCount(65535LL * 1455), 65535);
    QCOMPARE(CursorOnTarget::fragmentCount(65535LL * 1455 + 1), 0);
    const QByteArray packet(65535 * 1455 + 1, 'x');
    // Refusal is an empty list: no truncated packet and no fragments with a count that has wrapped
    // around.
    QVERIFY(CursorOnTarget::fragments(packet, 1).empty());
}

void CursorOnTargetTest::entityFromEvent_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("altitude");

    // Leaves the event element open; each row adds its content and decides whether to close it.
    const QByteArray head = "<event uid=\"U1\" type=\"a-f-G\" start=\"2026-05-01T10:00:00.000Z\" stale=\"2026-05-01T10:01:00.000Z\">";
    QTest::newRow("no contact: named after its uid") << head + "<point lat=\"1\" lon=\"2\" hae=\"3\"/></event>" << true << "U1" << 3.0;
    // A contact counts at any depth, and one without a callsign attribute does not clear the name
    // found before it.
    QTest::newRow("last callsign wins") << head + "<detail><contact callsign=\"A\"/><x><contact callsign=\"B\"/></x><contact/></detail>"
                                                  "<point lat=\"1\" lon=\"2\" hae=\"3\"/></event>"
                                        << true << "B" << 3.0;
    QTest::newRow("empty callsign: uid") << head + "<contact callsign=\"\"/><point lat=\"1\" lon=\"2\" hae=\"3\"/></event>" << true << "U1" << 3.0;
    // Unreadable times are no reason to refuse an event, and the point is found inside any
    // element, before or after the detail.
    QTest::newRow("point before detail, deep") << QByteArray("<event uid=\"U1\" type=\"a-f-G\" start=\"s\" stale=\"s\"><a><point lat=\"1\" lon=\"2\" hae=\"3\"/></a></event>")
                                               << true << "U1" << 3.0;
    // Only the altitude is forgiven: text that is not a number counts as 0, while the same in lat
    // refuses the event. An empty hae, in the next row, refuses it too.
    QTest::newRow("hae letters: altitude 0") << head + "<point lat=\"1\" lon=\"2\" hae=\"abc\"/></event>" << true << "U1" << 0.0;
    QTest::newRow("hae empty") << head + "<point lat=\"1\" lon=\"2\" hae=\"\"/></event>" << false << "" << 0.0;
    QTest::newRow("lat letters") << head + "<point lat=\"north\" lon=\"2\" hae=\"3\"/></event>" << false << "" << 0.0;
    QTest::newRow("no point") << head + "</event>" << false << "" << 0.0;
    QTest::newRow("no uid") << QByteArray("<event type=\"a-f-G\" start=\"s\" stale=\"s\"><point lat=\"1\" lon=\"2\" hae=\"3\"/></event>")
                            << false << "" << 0.0;
    // The point has been read in full by then, but an event that is never closed is still refused.
    QTest::newRow("cut in the middle") << head + "<point lat=\"1\" lon=\"2\" hae=\"3\"/>" << false << "" << 0.0;
    QTest::newRow("two roots") << head + "<point lat=\"1\" lon=\"2\" hae=\"3\"/></event>" + head
                                          + "<point lat=\"1\" lon=\"2\" hae=\"3\"/></event>"
                               << false << "" << 0.0;
    QTest::newRow("not XML") << QByteArray("hello") << false << "" << 0.0;
    // Positions the map cannot place are no entities.
    QTest::newRow("lat nan") << head + "<point lat=\"nan\" lon=\"2\" hae=\"3\"/></event>" << false << "" << 0.0;
    QTest::newRow("lon inf") << head + "<point lat=\"1\" lon=\"inf\" hae=\"3\"/></event>" << false << "" << 0.0;
    QTest::newRow("lat 95") << head + "<point lat=\"95\" lon=\"2\" hae=\"3\"/></event>" << false << "" << 0.0;
    // Just past the pole: the limit is exact and the value is not clamped to it.
    QTest::newRow("lat -90.0001") << head + "<point lat=\"-90.0001\" lon=\"2\" hae=\"3\"/></event>" << false << "" << 0.0;
    QTest::newRow("lon 400") << head + "<point lat=\"1\" lon=\"400\" hae=\"3\"/></event>" << false << "" << 0.0;
    QTest::newRow("lon -1e308") << head + "<point lat=\"1\" lon=\"-1e308\" hae=\"3\"/></event>" << false << "" << 0.0;
    QTest::newRow("hae inf") << head + "<point lat=\"1\" lon=\"2\" hae=\"-inf\"/></event>" << false << "" << 0.0;
    // nan is the one non-finite value accepted, and only for the altitude: it means that none is
    // known. An infinite altitude is refused.
    QTest::newRow("hae nan: no altitude") << head + "<point lat=\"1\" lon=\"2\" hae=\"nan\"/></event>" << true << "U1" << qQNaN();
    // The antimeridian itself is inside the range.
    QTest::newRow("lon 180 is a place") << head + "<point lat=\"1\" lon=\"180\" hae=\"3\"/></event>" << true << "U1" << 3.0;
    QTest::newRow("uid of 4097 characters")
        << QByteArray("<event uid=\"") + QByteArray(4097, 'u') + "\" type=\"a-f-G\" start=\"s\" stale=\"s\"><point lat=\"1\" lon=\"2\" hae=\"3\"/></event>"
        << false << "" << 0.0;
}

void CursorOnTargetTest::entityFromEvent()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, accepted);
    QFETCH(QString, name);
    QFETCH(double, altitude);
    std::unique_ptr<CoTEntity> entity(CoTEntity::fromDatagram(xml));
    // fromDatagram() returns null for a refused event, so the pointer itself is the verdict. The
    // further checks run only for accepted rows, which all use uid U1 and latitude 1.
    QCOMPARE(bool(entity), accepted);
    if (entity) {
        QCOMPARE(entity->id(), QStringLiteral("U1"));
        QCOMPARE(entity->name(), name);
        // NaN is not equal to itself, so it needs a test of its own.
        if (qIsNaN(altitude)) {
            QVERIFY(qIsNaN(entity->location().altitude()));
        } else {
            QCOMPARE(entity->location().altitude(), altitude);
        }
        QCOMPARE(entity->location().latitude(), 1.0);
        QVERIFY(entity->location().isValid());
    }
}

void CursorOnTargetTest::entityTimes()
{
    CoTTestClock clock(kStart);
    // With milliseconds: stale from its stale time on, shown for 300 s after it.
    std::unique_ptr<CoTEntity> timed(CoTEntity::fromDatagram(cotEvent("T", "a-h-G", kStart.addSecs(60))));
    QVERIFY(timed);
    QCOMPARE(timed->staleTime(), kStart.addSecs(60));
    clock.advanceSecs(60);
    // At exactly the stale time the entity still counts as fresh; one millisecond later it is
    // stale.
    QVERIFY(!timed->isStale());
    CoTTestClock::now() = CoTTestClock::now().addMSecs(1);
    QVERIFY(timed->isStale());
    QVERIFY(timed->shouldShow());
    CoTTestClock::now() = kStart.addSecs(360);
    // The hide time is 60 + 300 = 360 s after the start, and at that very moment the entity is
    // already hidden. The two limits thus treat their own instant differently.
    QVERIFY(!timed->shouldShow());

    // Whole seconds (as this station writes them) are read as written.
    CoTTestClock::now() = kStart;
    std::unique_ptr<CoTEntity> seconds(CoTEntity::fromDatagram(
        "<event uid=\"S\" type=\"a-f-G\" start=\"2026-05-01T10:00:00Z\" stale=\"2026-05-01T10:00:02Z\"><point lat=\"1\" lon=\"2\" hae=\"0\"/></event>"));
    QVERIFY(seconds);
    QCOMPARE(seconds->startTime(), kStart);
    QCOMPARE(seconds->staleTime(), kStart.addSecs(2));

    // Unreadable times: start now, stale 10 s from now.
    std::unique_ptr<CoTEntity> unreadable(CoTEntity::fromDatagram(
        "<event uid=\"X\" type=\"a-f-G\" start=\"soon\" stale=\"later\"><point lat=\"1\" lon=\"2\" hae=\"0\"/></event>"));
    QVERIFY(unreadable);
    // Each time has its own fallback. The hide time is worked out from the fallback stale time: 10
    // + 300 = 310 s.
    QCOMPARE(unreadable->startTime(), kStart);
    QCOMPARE(unreadable->staleTime(), kStart.addSecs(10));
    QCOMPARE(unreadable->hideTime(), kStart.addSecs(310));
}

void CursorOnTargetTest::staleTimeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("stale");
    // What the reader falls back on for a text it cannot read, ten seconds after the test clock's
    // time. The readable rows all give other times, so a fallback cannot pass for a successful
    // read.
    const QDateTime unread = kStart.addSecs(10);
    QTest::newRow("milliseconds") << "2026-05-01T10:02:03.456Z" << QDateTime(QDate(2026, 5, 1), QTime(10, 2, 3, 456), Qt::UTC);
    QTest::newRow("whole seconds") << "2026-05-01T10:02:03Z" << QDateTime(QDate(2026, 5, 1), QTime(10, 2, 3), Qt::UTC);
    // 2028 is a leap year, so the date is valid; 30 February further down never is.
    QTest::newRow("leap day") << "2028-02-29T23:59:59.999Z" << QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59, 999), Qt::UTC);
    // A fraction must have exactly three digits. Reading .4 as 4 ms or as 400 ms would be a guess,
    // so the whole text counts as unreadable.
    QTest::newRow("one digit of milliseconds") << "2026-05-01T10:02:03.4Z" << unread;
    QTest::newRow("no Z") << "2026-05-01T10:02:03.456" << unread;
    QTest::newRow("space for T") << "2026-05-01 10:02:03Z" << unread;
    QTest::newRow("month 13") << "2026-13-01T10:02:03Z" << unread;
    QTest::newRow("30 February") << "2026-02-30T10:02:03Z" << unread;
    QTest::newRow("hour 24") << "2026-05-01T24:00:00Z" << unread;
    QTest::newRow("sign in a number") << "2026-05-01T10:-2:03Z" << unread;
    // An offset is not converted. The text would mean 08:02:03 UTC; it is treated as unreadable
    // instead.
    QTest::newRow("time zone offset") << "2026-05-01T10:02:03+02:00" << unread;
}

void CursorOnTargetTest::staleTimeTexts()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, stale);
    CoTTestClock clock(kStart);
    // The same text goes into start and stale, since arg() replaces every %1. One row thus tests
    // both fields.
    std::unique_ptr<CoTEntity> entity(CoTEntity::fromDatagram(
        QStringLiteral("<event uid=\"S\" type=\"a-f-G\" start=\"%1\" stale=\"%1\"><point lat=\"1\" lon=\"2\" hae=\"0\"/></event>")
            .arg(text)
            .toUtf8()));
    QVERIFY(entity);
    QCOMPARE(entity->staleTime(), stale);
    // An unreadable start becomes the current time, while an unreadable stale time becomes ten
    // seconds later, so the two differ only in the fallback case.
    QCOMPARE(entity->startTime(), stale == kStart.addSecs(10) ? kStart : stale);
    QCOMPARE(entity->hideTime(), stale.addSecs(300));
}

void CursorOnTargetTest::affiliationAndIcon_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("affiliation");
    QTest::addColumn<QString>("icon");
    // The picture is chosen by the affiliation letter and the letter after it; further parts of
    // the type normally make no difference.
    QTest::newRow("a-f-G-U-C") << "a-f-G-U-C" << int(OrvaneQmlGlobal::Friendly) << "/milspec/active/f-G.png";
    QTest::newRow("a-h-A-M-F") << "a-h-A-M-F" << int(OrvaneQmlGlobal::Hostile) << "/milspec/active/h-A.png";
    // An exception to that rule: with E-V behind the G the picture is f-S, not f-G.
    QTest::newRow("a-f-G-E-V") << "a-f-G-E-V" << int(OrvaneQmlGlobal::Friendly) << "/milspec/active/f-S.png";
    QTest::newRow("a-n-G") << "a-n-G" << int(OrvaneQmlGlobal::Neutral) << "/milspec/active/n-G.png";
    QTest::newRow("a-u-S") << "a-u-S" << int(OrvaneQmlGlobal::Unknown) << "/milspec/active/u-S.png";
    // The letters p and s have pictures of their own although their affiliation is None, so the
    // picture cannot be derived from the affiliation value.
    QTest::newRow("a-p-G") << "a-p-G" << int(OrvaneQmlGlobal::None) << "/milspec/active/p-G.png";
    QTest::newRow("a-s-G") << "a-s-G" << int(OrvaneQmlGlobal::None) << "/milspec/active/s-G.png";
    // Letter case counts: a capital F is not read as f, nor a small g as G in the next row. Such
    // types get None and the u-X picture.
    QTest::newRow("a-F-G") << "a-F-G" << int(OrvaneQmlGlobal::None) << "/milspec/active/u-X";
    QTest::newRow("a-f-g") << "a-f-g" << int(OrvaneQmlGlobal::None) << "/milspec/active/u-X";
    QTest::newRow("b-m-p-s-p-i") << "b-m-p-s-p-i" << int(OrvaneQmlGlobal::None) << "/milspec/active/u-X";
}

void CursorOnTargetTest::affiliationAndIcon()
{
    QFETCH(QString, type);
    QFETCH(int, affiliation);
    QFETCH(QString, icon);
    CoTTestClock clock(kStart);
    // The last three times are start, stale and hide. Six seconds later the entity is past its
    // stale time but far from its hide time of 305 s.
    CoTEntity entity(QStringLiteral("id"), QStringLiteral("id"), type, kStart, kStart.addSecs(5), kStart.addSecs(305),
                     QGeoCoordinate(1, 2));
    QCOMPARE(int(entity.affiliationType()), affiliation);
    QCOMPARE(entity.icon(), icon);
    clock.advanceSecs(6);
    if (icon.endsWith(QLatin1String(".png"))) {
        QCOMPARE(entity.icon(), QString(icon).replace(QStringLiteral("active"), QStringLiteral("stale")));
    } else {
        QCOMPARE(entity.icon(), icon);
    }
}

void CursorOnTargetTest::udpSendsStationEachTick()
{
    QUdpSocket peer;
    // The peer is bound before the service starts, so the first event, sent at once, has somewhere
    // to arrive.
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    _service(QStringLiteral("127.0.0.1"), peer.localPort(), freeUdpPort());
    QVERIFY(_cot->isActive());
    // One at once, then one per tick, each a whole event of the station.
    for (int i = 0; i < 3; i++) {
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingDatagrams(), 3000);
        const QNetworkDatagram datagram = peer.receiveDatagram();
        std::unique_ptr<CoTEntity> station(CoTEntity::fromDatagram(datagram.data()));
        QVERIFY(station);
        // The default callsign serves as the uid of the station's event.
        QCOMPARE(station->id(), QStringLiteral("Skyloom"));
        QCOMPARE(station->location().latitude(), kStation.latitude());
    }
    // Off: nothing more is sent.
    _manager()->cursorOnTargetSettings()->enableCursorOnTarget()->setRawValue(false);
    QVERIFY(!_cot->isActive());
    // Events sent before the switch may still be on their way. The first wait and the drain take
    // those; the second wait covers four ticks of 50 ms in which nothing may arrive.
    QTest::qWait(200);
    while (peer.hasPendingDatagrams()) {
        peer.receiveDatagram();
    }
    QTest::qWait(200);
    QVERIFY(!peer.hasPendingDatagrams());
}

void CursorOnTargetTest::largeEventGoesInFragments()
{
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // A callsign long enough that the station's event needs three fragments.
    _manager()->cursorOnTargetSettings()->cursorOnTargetControllerCallsign()->setRawValue(QString(3000, QLatin1Char('C')));
    _service(QStringLiteral("127.0.0.1"), peer.localPort(), freeUdpPort());
    // Two packets of three fragments. The callsign is used as the uid, so the event is 3000 bytes
    // plus a few hundred of XML: more than the 2910 that two fragments hold and less than the 4365
    // of three.
    const QList<QByteArray> parts = receive(peer, 6, 5000);
    QCOMPARE(parts.size(), 6);
    const quint32 firstId = qFromBigEndian<quint32>(parts[0].constData() + 3);
    const int count = qFromBigEndian<quint16>(parts[0].constData() + 13);
    QCOMPARE(count, 3);
    QByteArray whole;
    for (int i = 0; i < count; i++) {
        QCOMPARE(parts[i].left(3), QByteArray("GFP"));
        QCOMPARE(qFromBigEndian<quint32>(parts[i].constData() + 3), firstId);
        QCOMPARE(int(qFromBigEndian<quint16>(parts[i].constData() + 11)), i);
        // Only the part behind the 17-byte header belongs to the event. Joined in index order, the
        // parts form the original document again.
        whole += parts[i].mid(17);
    }
    std::unique_ptr<CoTEntity> station(CoTEntity::fromDatagram(whole));
    QVERIFY(station);
    QCOMPARE(station->id(), QString(3000, QLatin1Char('C')));
    // The next packet draws its own id.
    QVERIFY(qFromBigEndian<quint32>(parts[3].constData() + 3) != firstId);
}

// The pacing between fragments happens off the main thread: while one large packet
// goes out fragment by fragment, the main thread's event loop keeps turning.
void CursorOnTargetTest::mainThreadRunsWhileFragmentsGo()
{
    // Counted on the main thread and read on the reader's thread, hence atomic.
    std::atomic<int> mainTicks{ 0 };
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&mainTicks] { mainTicks++; });
    ticker.start(2);

    // The peer reads on a thread of its own and notes the main thread's count at the
    // first and the last fragment of the first packet.
    std::atomic<quint16> peerPort{ 0 };
    // These three are plain integers written by the reader thread. The main thread may look at
    // them only once that thread has finished, which it waits for below.
    int atFirst = -1;
    int atLast = -1;
    int fragmentsSeen = 0;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        // The socket is created inside the thread because a QUdpSocket must be used in the thread
        // it belongs to. The port is then handed over through peerPort, where 0 means not bound
        // yet.
        QUdpSocket socket;
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        peerPort = socket.localPort();
        int count = -1;
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 10000 && (count < 0 || fragmentsSeen < count)) {
            if (!socket.waitForReadyRead(50)) {
                continue;
            }
            while (socket.hasPendingDatagrams()) {
                const QByteArray data = socket.receiveDatagram().data();
                if (data.size() < 17 || !data.startsWith("GFP")) {
                    continue;
                }
                const int index = qFromBigEndian<quint16>(data.constData() + 11);
                // Counting starts at index 0, so a packet joined halfway is not mistaken for a
                // complete one.
                if (count < 0 && index != 0) {
                    continue;
                }
                count = qFromBigEndian<quint16>(data.constData() + 13);
                if (index == 0) {
                    atFirst = mainTicks;
                }
                fragmentsSeen++;
                // Ending at the last index, not at a full count, lets the measurement finish even
                // if a fragment in the middle is lost.
                if (index == count - 1) {
                    atLast = mainTicks;
                    return;
                }
            }
        }
    }));
    reader->start();
    QTRY_VERIFY(peerPort != 0);
    // About 100 fragments with their pauses.
    _manager()->cursorOnTargetSettings()->cursorOnTargetControllerCallsign()->setRawValue(QString(150000, QLatin1Char('C')));
    // 103 fragments hold 149,865 bytes, so an event with a uid of 150,000 characters needs at
    // least 104. The check for more than 90 leaves room for some loss.
    _service(QStringLiteral("127.0.0.1"), peerPort, freeUdpPort());
    // A long interval keeps a second packet from being queued by the timer while the first is
    // being measured.
    _cot->setSendIntervalMs(5000);
    QTRY_VERIFY_WITH_TIMEOUT(reader->isFinished(), 10000);
    QVERIFY2(fragmentsSeen > 90, qPrintable(QString::number(fragmentsSeen)));
    QVERIFY(atFirst >= 0 && atLast >= 0);
    // If the pauses ran on the main thread, the 2 ms ticker could not fire between the fragments
    // and both counts would be equal.
    QVERIFY2(atLast > atFirst, qPrintable(QStringLiteral("%1 %2").arg(atFirst).arg(atLast)));
}

void CursorOnTargetTest::receivedEntityLifecycle()
{
    CoTTestClock clock(kStart);
    const quint16 incoming = freeUdpPort();
    _service(QStringLiteral("127.0.0.1"), freeUdpPort(), incoming);
    QVERIFY(_cot->isShowing());
    QUdpSocket peer;
    // A hostile event behind a three-byte header of the sender's.
    peer.writeDatagram(QByteArray("\x01\x02\x03") + cotEvent("H1", "a-h-G-U-C", kStart.addSecs(30), 52.2, 4.3, "Bandit"),
                       QHostAddress::LocalHost, incoming);
    // The three bytes in front do not keep the event from being read: the reader finds the XML
    // behind them.
    QTRY_COMPARE(_cot->entityIds(), QStringList{ "H1" });
    QTRY_COMPARE(_icons->iconList().size(), 1);
    MapIcon* icon = _icons->iconList().first();
    QCOMPARE(icon->icon(), QStringLiteral("/milspec/active/h-G.png"));
    QCOMPARE(icon->name(), QStringLiteral("Bandit"));
    // The leading colon makes it a Qt resource path. The check proves that the picture is built
    // into the program, not just that the name is right.
    QVERIFY(QFile::exists(QStringLiteral(":") + icon->icon()));
    QVERIFY(_markers->external.contains("H1"));
    QCOMPARE(_markers->external["H1"].type, OrvaneQmlGlobal::Hostile);
    QCOMPARE(_markers->external["H1"].location, QGeoCoordinate(52.2, 4.3, 12.5));

    // Hidden: icons go, entity stays; shown again with the current picture.
    _cot->hide();
    QVERIFY(_icons->iconList().isEmpty());
    QCOMPARE(_cot->entityIds(), QStringList{ "H1" });
    // show() builds the icons again from the entity table, so no new event is needed.
    _cot->show();
    QCOMPARE(_icons->iconList().size(), 1);

    // Past its stale time the stale picture shows...
    clock.advanceSecs(31);
    QTRY_COMPARE(_icons->iconList().first()->icon(), QStringLiteral("/milspec/stale/h-G.png"));
    QVERIFY(QFile::exists(QStringLiteral(":/milspec/stale/h-G.png")));
    QCOMPARE(_cot->entityIds(), QStringList{ "H1" });
    // ...and 300 s after it the entity, its icon and its AR marker are gone.
    clock.advanceSecs(298);
    // The clock now stands at 329 s and the hide time is 30 + 300 = 330 s. The wait spans several
    // 20 ms refreshes, any of which would remove the entity if the limit were applied too early.
    QTest::qWait(100);
    QCOMPARE(_cot->entityIds(), QStringList{ "H1" });
    // 331 s, one second past the hide time.
    clock.advanceSecs(2);
    QTRY_VERIFY(_cot->entityIds().isEmpty());
    QVERIFY(_icons->iconList().isEmpty());
    QVERIFY(!_cot->shownIcon("H1"));
    QVERIFY(!_markers->external.contains("H1"));

    // Rubbish is dropped.
    peer.writeDatagram(QByteArray("not an event"), QHostAddress::LocalHost, incoming);
    // Something that must not happen cannot be waited for, so the test gives the datagram time to
    // be handled and then looks.
    QTest::qWait(100);
    QVERIFY(_cot->entityIds().isEmpty());
}

void CursorOnTargetTest::updateReplacesEntity()
{
    CoTTestClock clock(kStart);
    const quint16 incoming = freeUdpPort();
    _service(QStringLiteral("127.0.0.1"), freeUdpPort(), incoming);
    _cot->hide();
    QUdpSocket peer;
    peer.writeDatagram(cotEvent("F1", "a-f-G", kStart.addSecs(30), 1, 1, "First"), QHostAddress::LocalHost, incoming);
    QTRY_COMPARE(_markers->added, 1);
    // Markers are made also while the map icons are off.
    QVERIFY(_icons->iconList().isEmpty());
    peer.writeDatagram(cotEvent("F1", "a-f-G", kStart.addSecs(30), 2, 3, "Second"), QHostAddress::LocalHost, incoming);
    // The second event leaves the list of ids as it was, so only the count of added markers tells
    // that it has arrived.
    QTRY_COMPARE(_markers->added, 2);
    QCOMPARE(_cot->entityIds(), QStringList{ "F1" });
    QCOMPARE(_cot->entity("F1")->name(), QStringLiteral("Second"));
    // Two markers were added but one remains: the new one took the place of the old under the same
    // uid.
    QCOMPARE(_markers->external.size(), 1);
    QCOMPARE(_markers->external["F1"].location.latitude(), 2.0);
    _cot->show();
    QCOMPARE(_icons->iconList().size(), 1);
    QCOMPARE(_icons->iconList().first()->location().longitude(), 3.0);
}

void CursorOnTargetTest::tcpSendKeepsPlainConnection()
{
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
    // No TAK bridge service: a plain TCP destination all the same.
    _manager()->takBridgeSettings()->enableRESTConfiguration()->setRawValue(false);
    // With sendUDP false the service connects to the destination as a TCP client, so the server
    // has to be listening first.
    _service(QStringLiteral("127.0.0.1"), peer.serverPort(), freeUdpPort(), false);
    QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingConnections(), 3000);
    // The server is also the parent of this socket. Declared after the server, the unique_ptr
    // deletes the socket first, and the server does not delete it a second time.
    std::unique_ptr<QTcpSocket> connection(peer.nextPendingConnection());
    QByteArray stream;
    // Beyond the checks at 1, 3, 7 and 15 ticks the connection stays and carries events.
    QElapsedTimer elapsed;
    elapsed.start();
    // At 50 ms a tick, the fifteenth comes after about 750 ms, so this time reaches well beyond
    // the last of those checks.
    while (elapsed.elapsed() < 1200) {
        QVERIFY(connection->state() == QAbstractSocket::ConnectedState);
        QTest::qWait(50);
        stream += connection->readAll();
    }
    // About 24 events are due in that time; asking for 10 leaves room for a slow machine.
    QVERIFY2(stream.count("</event>") >= 10, stream.left(200).constData());
    // A waiting second connection would mean that the service had reconnected although the first
    // was still good.
    QVERIFY(!peer.hasPendingConnections());

    // The peer hangs up: the station connects again.
    connection->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingConnections(), 3000);
    connection.reset(peer.nextPendingConnection());
    stream.clear();
    // TCP may deliver an event in pieces, so each try appends to what has already been read.
    QTRY_VERIFY_WITH_TIMEOUT((stream += connection->readAll()).contains("</event>"), 3000);
}

void CursorOnTargetTest::tcpReceiveFramesStream()
{
    CoTTestClock clock(kStart);
    // Asks for a free port with a TCP listener, because a port that is free for UDP may be taken
    // for TCP. It is closed before the service listens there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 incoming = probe.serverPort();
    probe.close();
    _service(QStringLiteral("127.0.0.1"), freeUdpPort(), incoming, true, false);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, incoming);
    // The kernel completes the handshake for a listening socket by itself, so this succeeds
    // without the service's event loop turning.
    QVERIFY(peer.waitForConnected(3000));
    // Two events in one write, then one split over two writes.
    peer.write(cotEvent("A", "a-f-G", kStart.addSecs(30)) + "\n" + cotEvent("B", "a-n-G", kStart.addSecs(30)));
    peer.flush();
    QTRY_COMPARE(_cot->entityIds(), QStringList({ "A", "B" }));
    const QByteArray third = cotEvent("C", "a-u-G", kStart.addSecs(30));
    // The cut falls inside the opening event tag, after the first 21 bytes with the XML
    // declaration. The service has to keep this piece until the rest comes, and the count staying
    // at 2 shows that it makes no entity of it.
    peer.write(third.left(40));
    peer.flush();
    QTest::qWait(100);
    QCOMPARE(_cot->entityIds().size(), 2);
    peer.write(third.mid(40));
    peer.flush();
    QTRY_COMPARE(_cot->entityIds(), QStringList({ "A", "B", "C" }));
    QCOMPARE(_markers->external["C"].type, OrvaneQmlGlobal::Unknown);
}

void CursorOnTargetTest::tcpReceiveBoundsBuffer()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 incoming = probe.serverPort();
    probe.close();
    _service(QStringLiteral("127.0.0.1"), freeUdpPort(), incoming, true, false);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, incoming);
    QVERIFY(peer.waitForConnected(3000));
    // An endless event: the station hangs up instead of buffering it.
    const QByteArray chunk = "<event uid=\"" + QByteArray(64 * 1024, 'z');
    for (int i = 0; i < 8 && peer.state() == QAbstractSocket::ConnectedState; i++) {
        peer.write(chunk);
        peer.waitForBytesWritten(1000);
        // The service reads in this same thread. Without turning the event loop here the bytes
        // would only pile up in the kernel's buffers and the bound would not be tested.
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(_cot->entityIds().isEmpty());
}

void CursorOnTargetTest::multicastExchange()
{
    if (!multicastOverOwnLoopback()) {
        QSKIP("needs root in a network namespace of its own to route multicast over lo");
    }
    CoTTestClock clock(kStart);
    const QHostAddress group(QStringLiteral("239.2.3.1"));
    const quint16 port = freeUdpPort();
    const quint16 incoming = freeUdpPort();
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    QVERIFY(peer.joinMulticastGroup(group));
    // The receiving port differs from the port the group's peers listen on, so the station's own
    // events do not come back to it as entities.
    _service(group.toString(), port, incoming);
    QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingDatagrams(), 3000);
    std::unique_ptr<CoTEntity> station(CoTEntity::fromDatagram(peer.receiveDatagram().data()));
    QVERIFY(station);
    QCOMPARE(station->id(), QStringLiteral("Skyloom"));

    // A peer's event sent to the group reaches the station.
    QUdpSocket sender;
    sender.writeDatagram(cotEvent("M1", "a-h-G", kStart.addSecs(30)), group, incoming);
    // The sender writes to the group address, so this passes only if the receiver has joined the
    // group as well.
    QTRY_COMPARE_WITH_TIMEOUT(_cot->entityIds(), QStringList{ "M1" }, 3000);
}

void CursorOnTargetTest::socketsOnTheConfiguredAddress_data()
{
    QTest::addColumn<QString>("address");       // "default": the setting's own default
    QTest::addColumn<bool>("receiveUDP");
    QTest::addColumn<QString>("receiverAt");

    QTest::newRow("default, UDP") << "default" << true << "127.0.0.1";
    QTest::newRow("default, TCP") << "default" << false << "127.0.0.1";
    QTest::newRow("empty: loopback") << "" << true << "127.0.0.1";
    QTest::newRow("no address: loopback") << "not-an-address" << true << "127.0.0.1";
    // Listening on all addresses has to be asked for by name; an empty or unreadable setting never
    // leads to it.
    QTest::newRow("every address when named") << "0.0.0.0" << true << "0.0.0.0";
}

// The receiver listens where the setting says, loopback unless it names another
// address; the sender's socket takes datagrams from its destination only.
void CursorOnTargetTest::socketsOnTheConfiguredAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, receiveUDP);
    QFETCH(QString, receiverAt);

    CoTTestClock clock(kStart);
    QList<KernelSocket> before;
    const quint16 incoming = freeUdpPort();
    const quint16 destinationPort = freeUdpPort();
    QUdpSocket destination;
    QVERIFY(destination.bind(QHostAddress::LocalHost, destinationPort));
    // Taken after the destination socket is bound and before the service exists, so every socket
    // that appears later is the service's.
    before = ownSockets();
    _service(QStringLiteral("127.0.0.1"), destinationPort, incoming, true, receiveUDP);
    Fact* setting = _manager()->cursorOnTargetSettings()->cursorOnTargetIncomingAddress();
    if (address == QLatin1String("default")) {
        QCOMPARE(setting->rawDefaultValue().toString(), QStringLiteral("127.0.0.1"));
        setting->setRawValue(setting->rawDefaultValue());
    } else {
        setting->setRawValue(address);
    }
    QTRY_VERIFY(destination.hasPendingDatagrams());

    const auto isNew = [&before](const KernelSocket& socket) {
        for (const KernelSocket& old : before) {
            if (old.tcp == socket.tcp && old.localPort == socket.localPort && old.local == socket.local) {
                return false;
            }
        }
        return true;
    };
    QList<KernelSocket> created;
    // The lambda runs again on each try and rebuilds the list from the start. Waiting for exactly
    // two sockets also waits until a receiver on a previous address is gone. The extra parentheses
    // keep commas inside the lambda from splitting the macro's arguments.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        created.clear();
        for (const KernelSocket& socket : ownSockets()) {
            if (isNew(socket)) {
                created << socket;
            }
        }
        return created.size() == 2;
    }()), 3000);

    int receivers = 0;
    int senders = 0;
    for (const KernelSocket& socket : qAsConst(created)) {
        // The receiver is known by its port; whatever else is new has to be the sender.
        if (socket.localPort == incoming) {
            receivers++;
            QCOMPARE(socket.tcp, !receiveUDP);
            if (socket.tcp) {
                QCOMPARE(socket.state, 0x0A);
            }
            // isEqual() also matches an IPv4 address with its form mapped into IPv6, so the check
            // does not depend on which kind of socket the service opens.
            QVERIFY2(socket.local.isEqual(QHostAddress(receiverAt)), qPrintable(socket.local.toString()));
        } else {
            senders++;
            QVERIFY(!socket.tcp);
            QVERIFY2(socket.local.isLoopback() || receiverAt == QLatin1String("0.0.0.0"), qPrintable(socket.local.toString()));
            // Tied to the destination: nobody else's datagram reaches it.
            QVERIFY2(socket.remote.isEqual(QHostAddress::LocalHost), qPrintable(socket.remote.toString()));
            QCOMPARE(socket.remotePort, destinationPort);
        }
    }
    QCOMPARE(receivers, 1);
    QCOMPARE(senders, 1);

    // Events reach the receiver on the loopback address all the same.
    QUdpSocket peer;
    if (receiveUDP) {
        peer.writeDatagram(cotEvent("L1", "a-f-G", kStart.addSecs(30)), QHostAddress::LocalHost, incoming);
    } else {
        QTcpSocket stream;
        stream.connectToHost(QHostAddress::LocalHost, incoming);
        QVERIFY(stream.waitForConnected(3000));
        stream.write(cotEvent("L1", "a-f-G", kStart.addSecs(30)));
        QVERIFY(stream.waitForBytesWritten(3000));
        // Checked inside this branch because the connection closes when the stream leaves its
        // scope; here it stays open until the service has read the event.
        QTRY_COMPARE(_cot->entityIds(), QStringList{ "L1" });
        return;
    }
    QTRY_COMPARE(_cot->entityIds(), QStringList{ "L1" });
}

// A peer sending ever new uids: the table keeps the newest kMaxEntities, those received
// longest ago go with their icons and AR markers, an entity that is heard again stays,
// and the overflow is logged once.
void CursorOnTargetTest::floodOfUidsKeepsTheTableBounded()
{
    // The clock stands still, so no entity reaches its hide time and only the size limit can
    // remove any.
    CoTTestClock clock(kStart);
    const quint16 incoming = freeUdpPort();
    _service(QStringLiteral("127.0.0.1"), freeUdpPort(), incoming);
    QVERIFY(_cot->isShowing());

    // A message handler is a plain function, so its lambda can capture nothing and reaches only
    // static variables. The counter is set to zero because statics outlive a single run.
    static QAtomicInt fullLines;
    static QtMessageHandler previous = nullptr;
    fullLines = 0;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains(QLatin1String("CoT entity table full"))) {
            fullLines.ref();
        }
        // Passes every message on, so the log of the test run stays complete.
        previous(type, context, text);
    });

    QUdpSocket peer;
    // This has to be a multiple of chunk. Otherwise the last round would send uids beyond the
    // total, and the counts checked below would not fit.
    const int total = CursorOnTarget::kMaxEntities + 300;
    const int chunk = 50;
    for (int first = 0; first < total; first += chunk) {
        for (int i = first; i < first + chunk; i++) {
            peer.writeDatagram(cotEvent(QStringLiteral("F%1").arg(i), "a-h-G", kStart.addSecs(60)), QHostAddress::LocalHost, incoming);
            // The first one is heard again all the time.
            if (i % 10 == 0) {
                // Five repeats in each round of 50 keep F0 among the most recently received, so it
                // outlives uids that came after it.
                peer.writeDatagram(cotEvent("F0", "a-h-G", kStart.addSecs(60)), QHostAddress::LocalHost, incoming);
            }
        }
        const QString last = QStringLiteral("F%1").arg(first + chunk - 1);
        // Waits for the last uid of the round before sending more: UDP drops what does not fit the
        // receive buffer, and a lost uid would upset the counts.
        QTRY_VERIFY(_cot->entity(last));
    }
    qInstallMessageHandler(previous);

    const QStringList ids = _cot->entityIds();
    QCOMPARE(ids.size(), CursorOnTarget::kMaxEntities);
    QVERIFY(ids.contains("F0"));
    QVERIFY(ids.contains(QStringLiteral("F%1").arg(total - 1)));
    // 300 uids too many came in and F0 was kept fresh, so the ones dropped are F1 to F300, and
    // F301 is the oldest that was heard only once.
    QVERIFY(!ids.contains("F1"));
    QVERIFY(!ids.contains("F300"));
    QVERIFY(ids.contains("F301"));
    QCOMPARE(_cot->droppedEntities(), 300);
    // 300 entities were dropped, but the log has one line.
    QCOMPARE(int(fullLines), 1);
    QCOMPARE(_markers->external.size(), CursorOnTarget::kMaxEntities);
    QVERIFY(!_markers->external.contains("F1"));
    QCOMPARE(_icons->iconList().size(), CursorOnTarget::kMaxEntities);
    QVERIFY(!_icons->listedIcon("F1"));
    QVERIFY(_icons->listedIcon("F0"));
    // The map's rows follow in batches.
    QTRY_COMPARE(_icons->iconModel()->count(), CursorOnTarget::kMaxEntities);
}

// The event loop can deliver a read notice for datagrams already read: the turn after a
// share of datagrams, run in the same pass, took the rest before the notice came. The
// receiver answers it and hears every datagram after it.
void CursorOnTargetTest::receiverHearsOnAfterAStaleReadNotice()
{
    CoTTestClock clock(kStart);
    const quint16 incoming = freeUdpPort();
    _service(QStringLiteral("127.0.0.1"), freeUdpPort(), incoming);
    // The receiving socket is reached through the service's object tree, as the service itself
    // offers no access to it here.
    QUdpSocket* receiver = _cot->findChild<QUdpSocket*>();
    QVERIFY(receiver);
    QSocketNotifier* readNotice = nullptr;
    // findChildren() searches all levels, which is needed because the notifiers belong to the
    // socket's internals and need not be its direct children.
    for (QSocketNotifier* notifier : receiver->findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Read) {
            readNotice = notifier;
        }
    }
    QVERIFY(readNotice);

    QUdpSocket peer;
    peer.writeDatagram(cotEvent("S0", "a-h-G", kStart.addSecs(60)), QHostAddress::LocalHost, incoming);
    QTRY_VERIFY(_cot->entity("S0"));
    // The two conditions that make the notice stale: every datagram has been read, and the
    // notifier is still switched on.
    QVERIFY(!receiver->hasPendingDatagrams());
    QVERIFY(readNotice->isEnabled());
    QEvent notice(QEvent::SockAct);
    // Delivers the event that the event loop would send for a readable socket, although there is
    // nothing to read.
    QCoreApplication::sendEvent(readNotice, &notice);
    // QUdpSocket announces no further datagram until the last announcement has been answered with
    // a read, so an ignored notice would leave the receiver silent. Sending one datagram at a time
    // makes each depend on a notice of its own.
    for (int i = 1; i <= 3; ++i) {
        const QString uid = QStringLiteral("S%1").arg(i);
        peer.writeDatagram(cotEvent(uid, "a-h-G", kStart.addSecs(60)), QHostAddress::LocalHost, incoming);
        QTRY_VERIFY2_WITH_TIMEOUT(_cot->entity(uid), qPrintable(uid), 10000);
    }
}

// Runs the tests on a QCoreApplication, which supplies the event loop that timers and sockets need
// without requiring a display. The class is declared in a source file, so its moc output has to be
// included below.
QTEST_GUILESS_MAIN(CursorOnTargetTest)
#include "tst_CursorOnTarget.moc"
