// ADS-B traffic: the SBS-1 line reader, the aircraft list merging reports by ICAO
// address and dropping silent aircraft, and the reader thread against a loopback
// SBS-1 server (lines split and joined, an overlong line, refused and lost
// connections followed by a reconnect).

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "ADSBTCPLink.h"
#include "ADSBVehicle.h"
#include "ADSBVehicleManager.h"
#include "ListModelFeed.h"
#include "QmlObjectListModel.h"
#include "TrafficTestClock.h"

#include <cmath>


namespace {
// Builds a type 3 line. Counted from 0, the address is field 4, the call sign 10, the altitude in
// feet 11, latitude 14 and longitude 15. Values are passed as text so that a test can leave one
// empty or malformed.
QString position(const QString& icao, const QString& callsign, const QString& altitude, const QString& lat, const QString& lon)
{
    return QStringLiteral("MSG,3,1,1,%1,1,2026/12/28,10:00:00.000,2026/12/28,10:00:00.000,%2,%3,,,%4,%5,,,0,0,0,0")
        .arg(icao, callsign, altitude, lat, lon);
}
// Builds a type 4 line: field 12 holds a fixed speed of 420 and field 13 the track, which becomes
// the aircraft's heading. Call sign, altitude and position stay empty.
QString velocity(const QString& icao, const QString& track)
{
    return QStringLiteral("MSG,4,1,1,%1,1,2026/12/28,10:00:00.000,2026/12/28,10:00:00.000,,,420,%2,,,64,,,,,0").arg(icao, track);
}
// Builds a type 1 line, whose one value besides the address is the call sign in field 10.
QString identification(const QString& icao, const QString& callsign)
{
    return QStringLiteral("MSG,1,1,1,%1,1,2026/12/28,10:00:00.000,2026/12/28,10:00:00.000,%2,,,,,,,,,,,0").arg(icao, callsign);
}

// A loopback SBS-1 server: accepts one client at a time and writes what it is given.
class SbsServer : public QObject
{
public:
    // Port 0 lets the system choose a free port, which the test then reads from
    // server.serverPort(). A given port is for a server that has to come up at an address the
    // reader already knows.
    bool listen(quint16 port = 0)
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // A reconnect replaces the client, so write() goes to the newest connection. The
                // count is raised after that, so a test that has seen it rise can write to the new
                // socket at once.
                client = socket;
                accepted++;
            }
        });
        return server.listen(QHostAddress::LocalHost, port);
    }
    void write(const QByteArray& bytes)
    {
        // There must be a client by now: the tests wait for sbs.client before they write. The
        // flush passes the bytes on without waiting for the event loop, which lets a test control
        // how a line is cut up.
        client->write(bytes);
        client->flush();
    }
    QTcpServer          server;
    // The sockets belong to the QTcpServer; the guarded pointer turns null if one is deleted, and
    // it is null before the first connection, which is what the tests wait on.
    QPointer<QTcpSocket> client;
    int                 accepted = 0;
};

// A port with nothing listening: taken, then given back.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The number has to be read before close(), because a server that no longer listens has no
    // port to tell.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
} // namespace

// Most tests hand reports straight to the manager and move the clock by hand, so they need no
// network and no long waits. The reader tests and the server flood go through a loopback socket
// and the reader's thread, and therefore wait with QTRY macros.
class ADSBVehicleManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parseLine_data();
    void parseLine();
    void positionCreatesVelocityUpdates();
    void callsignKeptOverEmptyPositionCallsign();
    void identicalReportPostponesExpiry();
    void expiry_data();
    void expiry();
    void addressMismatchIgnored();
    void cleanupTimerRuns();
    void noServerWithoutSetting();
    void readerSplitAndJoinedLines();
    void readerOverlongLineDropped();
    void readerRefusedThenReconnects();
    void readerLostThenReconnects();
    void floodOfAddressesKeepsTheListBounded();
    void serverFloodKeepsTheListBounded();
};

void ADSBVehicleManagerTest::initTestCase()
{
    // A queued signal can carry an argument between threads only if its type is registered with
    // the meta-object system.
    qRegisterMetaType<ADSBVehicle::VehicleInfo_t>("ADSBVehicle::VehicleInfo_t");
}

void ADSBVehicleManagerTest::parseLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("report");
    QTest::addColumn<uint>("icao");
    QTest::addColumn<uint>("availability");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("altitude");
    QTest::addColumn<double>("heading");
    QTest::addColumn<QString>("callsign");

    // Marks a value the row does not expect. NaN equals nothing, itself included, so parseLine()
    // must compare a number only where the availability flags say it is there.
    const double nan = std::nan("");
    // 38000 ft * 0.3048 = 11582.4 m. The flags are 0x0C for a position line without call sign; a
    // call sign adds 0x02, which gives the 0x0E of the next row, and a heading is 0x10.
    QTest::newRow("position") << position("40621D", "", "38000", "52.26578", "3.93891") << true << 0x40621Du << 0x0Cu
                              << 52.26578 << 3.93891 << 11582.4 << nan << QString();
    // The trailing blank is part of the expected value: the parser hands the call sign on as it
    // came.
    QTest::newRow("position with callsign") << position("40621D", "KLM1023 ", "100", "52.1", "4.2") << true << 0x40621Du
                                            << 0x0Eu << 52.1 << 4.2 << 30.48 << nan << QStringLiteral("KLM1023 ");
    // The carriage return lands in the last field, which the report does not use. The address in
    // small letters shows that hex digits of either case are read.
    QTest::newRow("position CR LF") << position("abc123", "", "1000", "1.5", "2.5") + "\r" << true << 0xABC123u << 0x0Cu
                                    << 1.5 << 2.5 << 304.8 << nan << QString();
    // A zero latitude is a valid place on the equator; the next row shows that only the pair 0/0
    // counts as no position.
    QTest::newRow("latitude 0, longitude not") << position("40621D", "", "100", "0", "3.9") << true << 0x40621Du << 0x0Cu
                                               << 0.0 << 3.9 << 30.48 << nan << QString();
    QTest::newRow("position 0/0") << position("40621D", "", "100", "0", "0") << false << 0u << 0u << nan << nan << nan << nan << QString();
    // The altitude has to be a whole number of feet. If it cannot be read, the complete line is
    // refused, its good position included; the same goes for the empty altitude in the next row.
    QTest::newRow("fractional altitude") << position("40621D", "", "250.5", "52.1", "4.2") << false << 0u << 0u << nan << nan << nan
                                         << nan << QString();
    QTest::newRow("no altitude") << position("40621D", "", "", "52.1", "4.2") << false << 0u << 0u << nan << nan << nan << nan << QString();
    QTest::newRow("bad address") << position("XYZ", "", "100", "52.1", "4.2") << false << 0u << 0u << nan << nan << nan << nan << QString();
    QTest::newRow("lower-case msg") << position("40621D", "", "100", "52.1", "4.2").replace(0, 3, "msg") << false << 0u << 0u << nan
                                    << nan << nan << nan << QString();
    QTest::newRow("velocity") << velocity("40621D", "283.5") << true << 0x40621Du << 0x10u << nan << nan << nan << 283.5 << QString();
    QTest::newRow("velocity without track") << velocity("40621D", "") << false << 0u << 0u << nan << nan << nan << nan << QString();
    QTest::newRow("identification") << identification("40621D", "EZY82TQ ") << true << 0x40621Du << 0x02u << nan << nan << nan << nan
                                    << QStringLiteral("EZY82TQ ");
    // The line has a valid address and altitude, but its type is not one of the three that are
    // read.
    QTest::newRow("other type") << "MSG,5,1,1,40621D,1,,,,,,38000,,,,,,,0,,0,0" << false << 0u << 0u << nan << nan << nan << nan << QString();
    // The line ends with the altitude in field 11, before latitude and longitude in fields 14 and
    // 15, so the parser must check the number of fields before it reads them.
    QTest::newRow("cut short position") << "MSG,3,1,1,40621D,1,,,,,,38000" << false << 0u << 0u << nan << nan << nan << nan << QString();
    // Unlike a short position this counts as a report: the missing call sign is taken as an empty
    // one and the call sign flag is set.
    QTest::newRow("cut short identification") << "MSG,1,1,1,40621D" << true << 0x40621Du << 0x02u << nan << nan << nan << nan << QString();
    QTest::newRow("not SBS-1") << "STA,,5,179,400AE7,10103,2008/11/28,14:58:51.153,2008/11/28,14:58:51.153,RM" << false << 0u << 0u
                               << nan << nan << nan << nan << QString();
}

void ADSBVehicleManagerTest::parseLine()
{
    QFETCH(QString, line);
    QFETCH(bool, report);

    ADSBVehicle::VehicleInfo_t info;
    QCOMPARE(ADSBTCPLink::parseLine(line, info), report);
    // A refused line leaves nothing worth comparing, so the other columns of such a row are
    // placeholders.
    if (!report) {
        return;
    }
    QFETCH(uint, icao);
    QFETCH(uint, availability);
    QCOMPARE(info.icaoAddress, icao);
    // The flags are compared as a whole first, so the conditions below cannot hide a value that is
    // missing or one too many.
    QCOMPARE(info.availability, availability);
    if (availability & ADSBVehicle::HasLocation) {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, altitude);
        QCOMPARE(info.coordinate.latitude(), lat);
        QCOMPARE(info.coordinate.longitude(), lon);
        // The altitude is the product of feet and 0.3048, which need not come out as the very same
        // double as the decimal number in the table.
        QVERIFY(qAbs(info.altitude - altitude) < 1e-9);
    }
    if (availability & ADSBVehicle::HasHeading) {
        QFETCH(double, heading);
        QCOMPARE(info.heading, heading);
    }
    if (availability & ADSBVehicle::HasCallsign) {
        QFETCH(QString, callsign);
        QCOMPARE(info.callsign, callsign);
    }
}

namespace {
// Drops the parser's verdict, so it is meant for lines that parseLine() accepts.
ADSBVehicle::VehicleInfo_t parsed(const QString& line)
{
    ADSBVehicle::VehicleInfo_t info;
    ADSBTCPLink::parseLine(line, info);
    return info;
}
} // namespace

void ADSBVehicleManagerTest::positionCreatesVelocityUpdates()
{
    // connectToServer() is not called here, so the reports go in by direct calls and take effect
    // before the next line of the test.
    ADSBVehicleManager manager(nullptr, nullptr);
    // Heading and identity of an aircraft never seen with a position make nothing.
    manager.adsbVehicleUpdate(parsed(velocity("40621D", "90")));
    manager.adsbVehicleUpdate(parsed(identification("40621D", "KLM1")));
    QCOMPARE(manager.adsbVehicles()->count(), 0);

    manager.adsbVehicleUpdate(parsed(position("40621D", "", "38000", "52.26578", "3.93891")));
    QCOMPARE(manager.adsbVehicles()->count(), 1);
    ADSBVehicle* aircraft = manager.vehicle(0x40621D);
    QVERIFY(aircraft);
    QCOMPARE(aircraft->icaoAddress(), 0x40621D);
    // NaN stands for a heading not yet heard, so it cannot be mistaken for north, which is 0.
    QVERIFY(std::isnan(aircraft->heading()));
    QCOMPARE(aircraft->coordinate(), QGeoCoordinate(52.26578, 3.93891));

    QSignalSpy headingSpy(aircraft, &ADSBVehicle::headingChanged);
    // The velocity line that made nothing above now finds the aircraft by its address. It carries
    // no position, and the list does not grow.
    manager.adsbVehicleUpdate(parsed(velocity("40621D", "283.5")));
    QCOMPARE(headingSpy.count(), 1);
    QCOMPARE(aircraft->heading(), 283.5);
    QCOMPARE(manager.adsbVehicles()->count(), 1);

    // A second aircraft goes to the end of the list.
    manager.adsbVehicleUpdate(parsed(position("ABCDEF", "", "1000", "52.0", "4.0")));
    QCOMPARE(manager.adsbVehicles()->count(), 2);
    // New aircraft are appended, so row 1 is the second one; the model's rows do not move when an
    // aircraft is added.
    QCOMPARE(manager.adsbVehicles()->value<ADSBVehicle*>(1)->icaoAddress(), 0xABCDEF);
}

void ADSBVehicleManagerTest::callsignKeptOverEmptyPositionCallsign()
{
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.adsbVehicleUpdate(parsed(position("40621D", "", "38000", "52.2", "3.9")));
    manager.adsbVehicleUpdate(parsed(identification("40621D", "KLM1023")));
    ADSBVehicle* aircraft = manager.vehicle(0x40621D);
    QCOMPARE(aircraft->callsign(), QStringLiteral("KLM1023"));

    // Position lines almost never carry the identity: the one learnt stays.
    QSignalSpy callsignSpy(aircraft, &ADSBVehicle::callsignChanged);
    // position() leaves the call sign empty here, and the parser then leaves out the call sign
    // flag (0x0C, not 0x0E). The update goes by the flag, so the altitude changes and the name
    // does not.
    manager.adsbVehicleUpdate(parsed(position("40621D", "", "38100", "52.3", "3.9")));
    QCOMPARE(aircraft->callsign(), QStringLiteral("KLM1023"));
    QCOMPARE(callsignSpy.count(), 0);
    QVERIFY(qAbs(aircraft->altitude() - 38100 * 0.3048) < 1e-9);

    // An ADS-B record from a vehicle with an empty call sign does replace it.
    ADSBVehicle::VehicleInfo_t fromVehicle;
    fromVehicle.icaoAddress = 0x40621D;
    fromVehicle.coordinate = QGeoCoordinate(52.3, 3.9);
    // Here the flag is set while the call sign is left at its empty default, which means "known to
    // be empty" and not "not reported".
    fromVehicle.availability = ADSBVehicle::HasLocation | ADSBVehicle::HasCallsign;
    manager.adsbVehicleUpdate(fromVehicle);
    QCOMPARE(aircraft->callsign(), QString());
    QCOMPARE(callsignSpy.count(), 1);
}

void ADSBVehicleManagerTest::identicalReportPostponesExpiry()
{
    // Declared before the manager and so destroyed after it: the manager sees the hand-moved clock
    // for its whole life.
    TrafficTestClock clock;
    ADSBVehicleManager manager(nullptr, nullptr);
    const ADSBVehicle::VehicleInfo_t report = parsed(position("40621D", "X", "38000", "52.2", "3.9"));
    manager.adsbVehicleUpdate(report);
    ADSBVehicle* aircraft = manager.vehicle(0x40621D);

    QSignalSpy coordinateSpy(aircraft, &ADSBVehicle::coordinateChanged);
    QSignalSpy altitudeSpy(aircraft, &ADSBVehicle::altitudeChanged);
    QSignalSpy callsignSpy(aircraft, &ADSBVehicle::callsignChanged);
    clock.advance(100000);
    manager.adsbVehicleUpdate(report);
    // Unchanged values send no signals, which spares the views any work, yet the repeat must still
    // count as a sign of life, as the steps below show.
    QCOMPARE(coordinateSpy.count() + altitudeSpy.count() + callsignSpy.count(), 0);

    clock.advance(100000);      // 200 s after the first report, 100 s after the repeat
    QVERIFY(!aircraft->expired());
    // Runs the clean-up by name through the meta-object system, at once and in this thread, so the
    // test does not depend on the manager's timer.
    QMetaObject::invokeMethod(&manager, "_cleanupStaleVehicles");
    QCOMPARE(manager.adsbVehicles()->count(), 1);
}

void ADSBVehicleManagerTest::expiry_data()
{
    QTest::addColumn<int>("silenceMsecs");
    QTest::addColumn<bool>("gone");
    QTest::newRow("119.9 s") << 119900 << false;
    // The limit itself still counts as alive: an aircraft goes when its silence is longer than
    // 120000 ms, not when it is equal.
    QTest::newRow("120.0 s") << 120000 << false;
    QTest::newRow("120.5 s") << 120500 << true;
}

void ADSBVehicleManagerTest::expiry()
{
    QFETCH(int, silenceMsecs);
    QFETCH(bool, gone);

    TrafficTestClock clock;
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.adsbVehicleUpdate(parsed(position("40621D", "", "38000", "52.2", "3.9")));
    manager.adsbVehicleUpdate(parsed(position("ABCDEF", "", "1000", "52.0", "4.0")));
    // Splits the silence so that the second aircraft is heard 10 s before the end. With 120500 ms
    // the first has then been silent for 120.5 s and the second for 10 s, so one clean-up has to
    // tell them apart.
    clock.advance(silenceMsecs - 10000);
    manager.adsbVehicleUpdate(parsed(position("ABCDEF", "", "1000", "52.0", "4.0")));
    clock.advance(10000);

    // Guarded, because the aircraft may be deleted while the test still holds it; a plain pointer
    // could not show that.
    QPointer<ADSBVehicle> first = manager.vehicle(0x40621D);
    QMetaObject::invokeMethod(&manager, "_cleanupStaleVehicles");
    QCOMPARE(manager.adsbVehicles()->count(), gone ? 1 : 2);
    // The lookup by address and the list must agree: an aircraft gone from one but left in the
    // other would be found after its deletion.
    QCOMPARE(manager.vehicle(0x40621D) == nullptr, gone);
    QVERIFY(manager.vehicle(0xABCDEF));
    if (gone) {
        // Deleted once control is back in the event loop; a new report makes a new one.
        QTRY_VERIFY(first.isNull());
        manager.adsbVehicleUpdate(parsed(position("40621D", "", "38000", "52.2", "3.9")));
        QCOMPARE(manager.adsbVehicles()->count(), 2);
    }
}

void ADSBVehicleManagerTest::addressMismatchIgnored()
{
    // Made without a manager, which looks aircraft up by address and so would not bring a foreign
    // report to this object.
    ADSBVehicle aircraft(parsed(position("40621D", "", "38000", "52.2", "3.9")), nullptr);
    QSignalSpy coordinateSpy(&aircraft, &ADSBVehicle::coordinateChanged);
    // Has to be set before the call that logs. It also makes the warning compulsory: QtTest fails
    // the test if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ICAO address mismatch expected:actual"));
    aircraft.update(parsed(position("ABCDEF", "", "1000", "10.0", "10.0")));
    QCOMPARE(coordinateSpy.count(), 0);
    QCOMPARE(aircraft.coordinate(), QGeoCoordinate(52.2, 3.9));
}

void ADSBVehicleManagerTest::cleanupTimerRuns()
{
    TrafficTestClock clock;
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    manager.adsbVehicleUpdate(parsed(position("40621D", "", "38000", "52.2", "3.9")));
    // Moving the clock makes the aircraft 121 s old at once, but the timer runs in real time,
    // hence the wait of up to 2.5 s below.
    clock.advance(121000);
    // The manager's own timer takes it away within a second.
    QTRY_COMPARE_WITH_TIMEOUT(manager.adsbVehicles()->count(), 0, 2500);
}

void ADSBVehicleManagerTest::noServerWithoutSetting()
{
    // Without settings (connecting switched off) no reader exists, yet the vehicles'
    // reports still make traffic.
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.setToolbox(nullptr);
    QVERIFY(!manager.tcpLink());
    ADSBVehicle::VehicleInfo_t fromVehicle;
    fromVehicle.icaoAddress = 0x123456;
    fromVehicle.coordinate = QGeoCoordinate(47.0, 8.0);
    // A position alone is enough for a new entry; altitude, heading and call sign may all be
    // missing.
    fromVehicle.availability = ADSBVehicle::HasLocation;
    manager.adsbVehicleUpdate(fromVehicle);
    QCOMPARE(manager.adsbVehicles()->count(), 1);
}

void ADSBVehicleManagerTest::readerSplitAndJoinedLines()
{
    SbsServer sbs;
    QVERIFY(sbs.listen());
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.connectToServer(QStringLiteral("127.0.0.1"), sbs.server.serverPort());
    // The server lives in this thread and accepts the connection in the event loop, which the QTRY
    // macro keeps turning. A plain QVERIFY would look too early.
    QTRY_VERIFY(sbs.client);

    // One line in three pieces, then two lines in one write (CR LF endings).
    const QByteArray first = position("40621D", "", "38000", "52.26578", "3.93891").toLatin1() + "\r\n";
    // The pieces are bytes 0 to 9, 10 to 39 and the rest. The pauses make it likely that the
    // reader gets them separately, so it has to keep an unfinished line between reads.
    sbs.write(first.left(10));
    QTest::qWait(50);
    sbs.write(first.mid(10, 30));
    QTest::qWait(50);
    sbs.write(first.mid(40));
    // Follows the last piece without a pause, so one read may hold the end of the first line and
    // two more. The velocity comes after the position of the same address, as it would otherwise
    // make nothing.
    sbs.write(position("ABCDEF", "", "1000", "52.0", "4.0").toLatin1() + "\r\n" + velocity("40621D", "45").toLatin1() + "\r\n");

    QTRY_COMPARE(manager.adsbVehicles()->count(), 2);
    QTRY_COMPARE(manager.vehicle(0x40621D)->heading(), 45.0);
    QCOMPARE(manager.vehicle(0x40621D)->coordinate(), QGeoCoordinate(52.26578, 3.93891));

    // A partial line waits for its line feed.
    sbs.write(position("111111", "", "500", "50.0", "5.0").toLatin1());
    // A fixed wait, since a line that is held back gives no signal to wait for.
    QTest::qWait(200);
    QCOMPARE(manager.adsbVehicles()->count(), 2);
    sbs.write("\n");
    QTRY_COMPARE(manager.adsbVehicles()->count(), 3);
}

void ADSBVehicleManagerTest::readerOverlongLineDropped()
{
    SbsServer sbs;
    QVERIFY(sbs.listen());
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.connectToServer(QStringLiteral("127.0.0.1"), sbs.server.serverPort());
    QTRY_VERIFY(sbs.client);

    // A stream without line feeds is not kept without end: it is thrown away up to its
    // line feed, and the lines after it read as usual.
    const QByteArray junk(ADSBTCPLink::maxPendingLineBytes, 'M');
    for (int i = 0; i < 8; i++) {
        sbs.write(junk);
    }
    // The end of the overlong line looks like the rest of a position report for 222222. Its line
    // feed ends the discarding, but what stands before it must not become an aircraft.
    sbs.write(QByteArray(",3,1,1,222222,1,,,,,,100,,,1.0,1.0\n"));
    sbs.write(position("333333", "", "500", "50.0", "5.0").toLatin1() + "\n");
    QTRY_COMPARE(manager.adsbVehicles()->count(), 1);
    // The first line after the line feed is read in full: the reader drops one line, not the
    // connection.
    QVERIFY(manager.vehicle(0x333333));
    QVERIFY(!manager.vehicle(0x222222));
}

void ADSBVehicleManagerTest::readerRefusedThenReconnects()
{
    const quint16 port = closedPort();
    ADSBVehicleManager manager(nullptr, nullptr);
    QSignalSpy errorSpy(&manager, &ADSBVehicleManager::serverError);
    // Nothing listens on the port, so the first try is refused, which takes the path of a failed
    // connection and not that of a lost one.
    manager.connectToServer(QStringLiteral("127.0.0.1"), port);
    QTRY_COMPARE_WITH_TIMEOUT(errorSpy.count(), 1, 5000);
    QVERIFY(errorSpy.first().first().toString().startsWith(QStringLiteral("ADSB Server Error: ")));
    // The prefix alone would tell the user nothing, so some reason has to follow it.
    QVERIFY(errorSpy.first().first().toString().size() > QStringLiteral("ADSB Server Error: ").size());

    // The server comes up: the reader finds it without a new start, and the outage
    // was reported once, not at every try.
    SbsServer sbs;
    // Listens on the very port that was refused, because the reader keeps trying the address it
    // was given.
    QVERIFY(sbs.listen(port));
    // Three intervals leave room for a try that has just failed when the server comes up, and for
    // a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(sbs.client, ADSBTCPLink::reconnectIntervalMs * 3);
    QCOMPARE(errorSpy.count(), 1);
    sbs.write(position("40621D", "", "38000", "52.2", "3.9").toLatin1() + "\n");
    QTRY_COMPARE(manager.adsbVehicles()->count(), 1);
}

void ADSBVehicleManagerTest::readerLostThenReconnects()
{
    SbsServer sbs;
    QVERIFY(sbs.listen());
    ADSBVehicleManager manager(nullptr, nullptr);
    QSignalSpy errorSpy(&manager, &ADSBVehicleManager::serverError);
    manager.connectToServer(QStringLiteral("127.0.0.1"), sbs.server.serverPort());
    QTRY_VERIFY(sbs.client);
    QCOMPARE(sbs.accepted, 1);

    // The server's side closes the connection while the QTcpServer goes on listening, so the next
    // try can succeed.
    sbs.client->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(errorSpy.count(), 1, 3000);
    QVERIFY(errorSpy.first().first().toString().startsWith(QStringLiteral("ADSB Server Error: ")));

    // Counts connections instead of looking at sbs.client, which may still point to the old socket
    // and would pass at once.
    QTRY_COMPARE_WITH_TIMEOUT(sbs.accepted, 2, ADSBTCPLink::reconnectIntervalMs * 3);
    sbs.write(position("40621D", "", "38000", "52.2", "3.9").toLatin1() + "\n");
    QTRY_COMPARE(manager.adsbVehicles()->count(), 1);
    // The outage gave one error; the return of the server is not reported as another.
    QCOMPARE(errorSpy.count(), 1);
}

namespace {
// Counts, while it lives, the log lines that contain each of its texts (one at a time).
class LogCounter
{
public:
    // The members are static because a Qt message handler is a plain function and gets no object.
    // The handler is installed last, when texts and counts are ready, since a message may come
    // right after.
    explicit LogCounter(const QStringList& texts)
    {
        _texts = texts;
        _counts = QVector<int>(texts.size(), 0);
        _previous = qInstallMessageHandler(&LogCounter::handle);
    }
    ~LogCounter() { qInstallMessageHandler(_previous); }
    int count(int text) const { return _counts.at(text); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // One message raises the count of each text it contains, so the texts should not be part
        // of one another if they are to be told apart.
        for (int i = 0; i < _texts.size(); i++) {
            if (message.contains(_texts.at(i))) {
                _counts[i]++;
            }
        }
        // Passes the message on, so that QtTest still prints it and checks it against the expected
        // ones.
        _previous(type, context, message);
    }
    static inline QStringList _texts;
    static inline QVector<int> _counts;
    static inline QtMessageHandler _previous = nullptr;
};

// Makes a report with a position and nothing else, without going through the text of a line.
// Different latitudes make repeated reports of one aircraft real changes.
ADSBVehicle::VehicleInfo_t at(uint32_t icao, double lat)
{
    ADSBVehicle::VehicleInfo_t info;
    info.icaoAddress = icao;
    info.coordinate = QGeoCoordinate(lat, 4.0);
    info.availability = ADSBVehicle::HasLocation;
    return info;
}
} // namespace

// Ever new addresses: the list keeps the kMaxAircraft heard last, an aircraft heard all
// along stays, those that made way are deleted, the map's list model changes in
// batches, and the overflow is logged once, with its count once it is over.
void ADSBVehicleManagerTest::floodOfAddressesKeepsTheListBounded()
{
    // The clock stands still during the flood, so nobody expires there: an aircraft that goes has
    // made way for a newer one.
    TrafficTestClock clock;
    ADSBVehicleManager manager(nullptr, nullptr);
    LogCounter log({ QStringLiteral("ADSB traffic list full"), QStringLiteral("no longer full; 500 aircraft") });
    // Counts insertions, not rows: a batch that goes in as one range gives one signal.
    QSignalSpy inserted(manager.adsbVehicles(), &QAbstractItemModel::rowsInserted);

    constexpr uint32_t kHeardAllAlong = 0x40621D;
    manager.adsbVehicleUpdate(at(kHeardAllAlong, 52.0));
    manager.adsbVehicleUpdate(at(0x100000, 50.0));
    QPointer<ADSBVehicle> early = manager.vehicle(0x100000);
    // The flood has kMaxAircraft + 499 addresses, and the one heard all along makes kMaxAircraft +
    // 500, so exactly 500 have to go.
    const int flood = ADSBVehicleManager::kMaxAircraft + 499;
    for (int i = 1; i < flood; i++) {
        manager.adsbVehicleUpdate(at(0x100000 + uint32_t(i), 50.0 + i * 1e-4));
        // Hearing it again after every 50 new ones keeps it among the last heard. Without that it
        // would be the first to go, as it was the first to come.
        if (i % 50 == 0) {
            manager.adsbVehicleUpdate(at(kHeardAllAlong, 52.0 + i * 1e-4));
        }
    }
    // aircraftCount() is right at once, while the list model catches up in the event loop; that is
    // why the model's count is waited for further down.
    QCOMPARE(manager.aircraftCount(), ADSBVehicleManager::kMaxAircraft);
    QVERIFY(manager.vehicle(kHeardAllAlong));
    QVERIFY(!manager.vehicle(0x100000));
    // The edge of what was dropped: offsets 0 to 499 are the 500 heard longest ago, and offset 500
    // is the oldest one kept.
    QVERIFY(!manager.vehicle(0x100000 + 499));
    QVERIFY(manager.vehicle(0x100000 + 500));
    QVERIFY(manager.vehicle(0x100000 + uint32_t(flood) - 1));
    QCOMPARE(manager.droppedAircraft(), 500);
    QCOMPARE(log.count(0), 1);
    // Without a turn of the event loop the map's list saw a few rows, one by one.
    QVERIFY2(inserted.count() <= ListModelFeed::kImmediateChanges, qPrintable(QString::number(inserted.count())));
    QTRY_COMPARE_WITH_TIMEOUT(manager.adsbVehicles()->count(), ADSBVehicleManager::kMaxAircraft, 60000);
    // The changes made at once come one by one; the rest may take up to twice the number of full
    // batches the flood would need. One signal for each aircraft would be far above that.
    QVERIFY2(inserted.count() < ListModelFeed::kImmediateChanges + 2 * flood / ListModelFeed::kMaxInsertsPerBatch,
             qPrintable(QString::number(inserted.count())));
    // A set, so that an aircraft standing in two rows makes its size smaller than the number of
    // rows.
    QSet<QObject*> rows;
    for (int i = 0; i < manager.adsbVehicles()->count(); i++) {
        auto* aircraft = manager.adsbVehicles()->value<ADSBVehicle*>(i);
        QVERIFY(aircraft);
        // Row and lookup must give the same object, or a later report would change an aircraft
        // that the map does not show.
        QCOMPARE(manager.vehicle(uint32_t(aircraft->icaoAddress())), aircraft);
        rows.insert(aircraft);
    }
    QCOMPARE(rows.size(), ADSBVehicleManager::kMaxAircraft);
    // The first of the flood is deleted in the event loop, after its row had the chance to go, so
    // this too has to be waited for.
    QTRY_VERIFY(early.isNull());

    // Silence: all but the one heard again expire, and the end of the overflow is told.
    clock.advance(121000);
    // Comes after the clock was moved and before the clean-up, so this one aircraft is 0 s old
    // while the others have been silent for 121 s.
    manager.adsbVehicleUpdate(at(kHeardAllAlong, 53.0));
    QMetaObject::invokeMethod(&manager, "_cleanupStaleVehicles");
    QCOMPARE(manager.aircraftCount(), 1);
    // The closing message contains the 500 counted above, which ties the logged number to
    // droppedAircraft().
    QCOMPARE(log.count(1), 1);
    QTRY_COMPARE(manager.adsbVehicles()->count(), 1);
}

// An SBS-1 server that sends ever new addresses as fast as it can: the list stays at its
// bound while the reader hands over batches, and an aircraft sent afterwards still comes.
void ADSBVehicleManagerTest::serverFloodKeepsTheListBounded()
{
    SbsServer sbs;
    QVERIFY(sbs.listen());
    ADSBVehicleManager manager(nullptr, nullptr);
    manager.connectToServer(QStringLiteral("127.0.0.1"), sbs.server.serverPort());
    QTRY_VERIFY(sbs.client);

    QSignalSpy inserted(manager.adsbVehicles(), &QAbstractItemModel::rowsInserted);
    // The addresses run from 0x200000 to 0x200000 + 199999 = 0x230D3F. They have six hex digits
    // and stay clear of the ABCDEF sent at the end.
    constexpr int kLines = 200000;
    QByteArray lines;
    for (int i = 0; i < kLines; i++) {
        lines += position(QString::number(0x200000 + i, 16).toUpper(), "", "1000", "52.0", "4.0").toLatin1() + "\r\n";
        // Written in pieces of about 1 MB, so the text of the flood is not built up as one block
        // before the reader gets its first line.
        if (lines.size() > 1024 * 1024) {
            sbs.write(lines);
            lines.clear();
        }
    }
    sbs.write(lines);
    // Waits long enough for the sanitized build on a machine busy with other tests.
    QTRY_VERIFY_WITH_TIMEOUT(sbs.client->bytesToWrite() == 0, 180000);
    // The manager's own count is waited for first and the list model's after it, because the model
    // follows in batches.
    QTRY_COMPARE_WITH_TIMEOUT(manager.aircraftCount(), ADSBVehicleManager::kMaxAircraft, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(manager.adsbVehicles()->count(), ADSBVehicleManager::kMaxAircraft, 60000);

    sbs.write(position("ABCDEF", "LAST", "1000", "51.0", "4.0").toLatin1() + "\r\n");
    // Goes through only if the reader still works after the flood and new reports are not turned
    // away by a full list.
    QTRY_VERIFY_WITH_TIMEOUT(manager.vehicle(0xABCDEF), 60000);
    // The list was full, so the new aircraft has taken the place of another and the count stays
    // the same.
    QCOMPARE(manager.aircraftCount(), ADSBVehicleManager::kMaxAircraft);
    // A surplus address can be lost in two places: in the reader, before it is handed over, or in
    // the full list. How they share it depends on timing, so the test checks the sum.
    QVERIFY(manager.droppedAircraft() + manager.tcpLink()->droppedReports() >= kLines - ADSBVehicleManager::kMaxAircraft);
}

// Runs with a QCoreApplication, which gives the event loop that sockets, timers and deferred
// deletion need, but requires no display.
QTEST_GUILESS_MAIN(ADSBVehicleManagerTest)
#include "tst_ADSBVehicleManager.moc"
