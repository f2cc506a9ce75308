// The vehicle event the station writes for a vehicle of its own (a fake vehicle on a
// loopback UDP link): its uid from the name prefix, its battery and flight-time texts,
// a vehicle without a position fix, and no sensor or focus-point event without a gimbal;
// then a loopback peer hears the station and the vehicle, at the position of its
// GLOBAL_POSITION_INT, every tick over UDP, TCP and multicast (over lo, in a network
// namespace of its own).

#include "VehicleTestSupport.h"

#include "CoTEntity.h"
#include "CoTMessageBuilder.h"
#include "CoTTestSupport.h"
#include "OwnNamespaceMulticast.h"
#include "CursorOnTarget.h"
#include "CursorOnTargetSettings.h"
#include "FakeVehicle.h"

#include <QtCore/QProcess>
#include <QtCore/QXmlStreamReader>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>

#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {
// The expected uid "UAV7" below contains this number, so the two must change together.
constexpr int kSys = 7;
// Marks a battery value as unknown in the rows below.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

QString textOf(const QByteArray& document, const QString& element)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == element) {
            return reader.readElementText();
        }
    }
    return QStringLiteral("<none>");
}

// The same walk, for attributes. A missing element gives an empty list, whose values read as empty
// strings, so a comparison with a real value fails instead of crashing.
QXmlStreamAttributes attributesOf(const QByteArray& document, const QString& element)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == element) {
            return reader.attributes();
        }
    }
    return {};
}
} // namespace

// One connected vehicle serves all the tests, and Qt Test runs them in the order of declaration.
// That order matters: withoutFixOrGimbal needs a vehicle without a position, while
// peerHearsStationAndVehicle starts the telemetry that supplies one.
class CoTVehicleEventTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void uidFromPrefix_data();
    void uidFromPrefix();
    void batteryAndFlightTime_data();
    void batteryAndFlightTime();
    void withoutFixOrGimbal();
    void peerHearsStationAndVehicle_data();
    void peerHearsStationAndVehicle();

private:
    std::unique_ptr<CoTTestSettings> _settings;
    std::unique_ptr<VehicleFixture>  _f;
    std::unique_ptr<FakeVehicle>     _fake;
    // Obtained from the fixture and not deleted here.
    Vehicle*                         _vehicle = nullptr;
};

void CoTVehicleEventTest::initTestCase()
{
    _settings = std::make_unique<CoTTestSettings>();
    _f = std::make_unique<VehicleFixture>();
    // The host keeps a pointer to settings owned by _settings, so these must exist before the
    // vehicle connects and outlive the fixture.
    _f->host.appSettingsValue = _settings->manager->appSettings();
    _fake = std::make_unique<FakeVehicle>(kSys, 1);
    _fake->setAutopilotVersion(FakeVehicle::AutopilotVersion{});
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    // Heartbeats announce the vehicle, so they start before the wait for it. Position telemetry is
    // left off on purpose for the tests that need no fix.
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(kSys);
    QVERIFY(_vehicle);
}

void CoTVehicleEventTest::cleanupTestCase()
{
    // Undoes the setup from the outside in: traffic stops, the fixture goes, then the fake
    // vehicle. The settings go last because the fixture's host points into them.
    _fake->stopHeartbeats();
    _f.reset();
    _fake.reset();
    _settings.reset();
}

void CoTVehicleEventTest::uidFromPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    // The vehicle's name is known only once it is connected, so the row says whether to expect it
    // instead of spelling it out.
    QTest::addColumn<bool>("byName");
    QTest::newRow("no prefix: the vehicle's name") << QString() << true;
    QTest::newRow("UAV and the system id") << QStringLiteral("UAV") << false;
}

void CoTVehicleEventTest::uidFromPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(bool, byName);
    // The builder returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<QByteArray> packet(CoTMessageBuilder::buildVehiclePacket(_vehicle, QStringLiteral("Base"), prefix));
    QVERIFY(packet);
    const QXmlStreamAttributes event = attributesOf(*packet, QStringLiteral("event"));
    // A prefix is joined to the system id, "UAV" and 7 giving "UAV7". Without one the name is used
    // alone.
    QCOMPARE(event.value("uid").toString(), byName ? _vehicle->name() : QStringLiteral("UAV7"));
    QCOMPARE(event.value("type").toString(), QStringLiteral("a-f-A-M-H-Q"));
    const QXmlStreamAttributes link = attributesOf(*packet, QStringLiteral("link"));
    QCOMPARE(link.value("relation").toString(), QStringLiteral("p-p"));
    // The link names the station passed in as the parent of the vehicle.
    QCOMPARE(link.value("uid").toString(), QStringLiteral("Base"));
    // Without a vehicle there is no packet, and the builder must return null.
    QVERIFY(!CoTMessageBuilder::buildVehiclePacket(nullptr, QStringLiteral("Base"), prefix));
}

void CoTVehicleEventTest::batteryAndFlightTime_data()
{
    QTest::addColumn<double>("timeRemaining");
    QTest::addColumn<double>("safeReturn");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("flightTimeRemaining");
    QTest::addColumn<QString>("batteryTime");
    QTest::addColumn<QString>("batteryRemaining");
    // An unknown time or percentage is written as "0", so the text "nan" never reaches these
    // fields.
    QTest::newRow("nothing known") << kNaN << 420.0 << kNaN << "0" << "0" << "0";
    // 300 - 420 is -120 s, and a negative reserve is written as "0".
    QTest::newRow("less than the way home") << 300.0 << 420.0 << 55.0 << "0" << "300" << "55";
    // The reserve is 900 - 420 = 480 s. The percentage 80.7 loses its fraction and is not rounded
    // up to 81.
    QTest::newRow("time to spare") << 900.0 << 420.0 << 80.7 << "480" << "900" << "80";
}

void CoTVehicleEventTest::batteryAndFlightTime()
{
    QFETCH(double, timeRemaining);
    QFETCH(double, safeReturn);
    QFETCH(double, percent);
    QFETCH(QString, flightTimeRemaining);
    QFETCH(QString, batteryTime);
    QFETCH(QString, batteryRemaining);
    // The facts keep their values between rows, so the row sets all three and depends on none left
    // from the row before.
    _vehicle->batterySummaryFactGroup()->getFact(QStringLiteral("timeRemaining"))->setRawValue(timeRemaining);
    _vehicle->batterySummaryFactGroup()->getFact(QStringLiteral("percentRemaining"))->setRawValue(percent);
    _vehicle->timeEstimateToTargetFactGroup()->getFact(QStringLiteral("safeReturn"))->setRawValue(safeReturn);
    std::unique_ptr<QByteArray> packet(CoTMessageBuilder::buildVehiclePacket(_vehicle, QStringLiteral("Base"), QString()));
    QVERIFY(packet);
    QCOMPARE(textOf(*packet, QStringLiteral("flightTimeRemaining")), flightTimeRemaining);
    QCOMPARE(textOf(*packet, QStringLiteral("batteryTimeRemaining")), batteryTime);
    QCOMPARE(textOf(*packet, QStringLiteral("batteryRemainingCapacity")), batteryRemaining);
    // From here on the expected texts are the same for each row, whatever the battery values are.
    QCOMPARE(textOf(*packet, QStringLiteral("batteryMaxCapacity")), QStringLiteral("100"));
    QCOMPARE(textOf(*packet, QStringLiteral("goHomeBatteryPercent")), QStringLiteral("-2147483648"));
    // Looks for an element called type; the event's attribute of the same name is not matched.
    QCOMPARE(textOf(*packet, QStringLiteral("type")), QStringLiteral("MAVLink"));
}

void CoTVehicleEventTest::withoutFixOrGimbal()
{
    // Heartbeats only: no position yet, but an event all the same.
    QVERIFY(!_vehicle->coordinate().isValid());
    std::unique_ptr<QByteArray> packet(CoTMessageBuilder::buildVehiclePacket(_vehicle, QStringLiteral("Base"), QString()));
    QVERIFY(packet);
    const QXmlStreamAttributes point = attributesOf(*packet, QStringLiteral("point"));
    // A missing position is written as nan, since zeros would name a real place on the map.
    QCOMPARE(point.value("lat").toString(), QStringLiteral("nan"));
    QCOMPARE(point.value("lon").toString(), QStringLiteral("nan"));
    const QXmlStreamAttributes tool = attributesOf(*packet, QStringLiteral("_uastool"));
    QCOMPARE(tool.value("extendedCot").toString(), QStringLiteral("true"));
    QVERIFY(!packet->contains("<sensor"));
    QVERIFY(!packet->contains("<__video"));
    // The detail's children in their order.
    const QByteArray order[] = { "<_uastool", "<track", "<spatial", "<attitude", "<vehicle>", "<hal>", "<voltage>", "<link" };
    // Each search starts at the previous match, so a tag that is absent or comes too early returns
    // -1 and fails the check.
    int at = 0;
    for (const QByteArray& tag : order) {
        const int found = packet->indexOf(tag, at);
        QVERIFY2(found > at, tag.constData());
        at = found;
    }
    // The point follows the whole detail block instead of preceding it.
    QVERIFY(packet->indexOf("<point") > packet->indexOf("</detail>"));
    // No gimbal: no sensor point of interest and no focus point.
    QVERIFY(!CoTMessageBuilder::buildSensorPacket(_vehicle));
    QVERIFY(!CoTMessageBuilder::buildFocusPointPacket(_vehicle, QStringLiteral("Base"), true));
}

void CoTVehicleEventTest::peerHearsStationAndVehicle_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("UDP") << "udp";
    QTest::newRow("TCP") << "tcp";
    QTest::newRow("multicast") << "multicast";
}

void CoTVehicleEventTest::peerHearsStationAndVehicle()
{
    QFETCH(QString, transport);
    // The helper alters multicast routing, so the order of the conditions matters: it runs for the
    // multicast row alone.
    if (transport == QLatin1String("multicast") && !multicastOverOwnLoopback()) {
        QSKIP("needs root in a network namespace of its own to route multicast over lo");
    }
    // Telemetry starts in the first row that finds no position; later rows reuse the one already
    // received.
    if (!_vehicle->coordinate().isValid()) {
        _fake->startTelemetry(50);
        WAIT_UNTIL(_vehicle->coordinate().isValid(), 5000);
        QVERIFY(_vehicle->coordinate().isValid());
    }

    // The peer: a UDP socket (on the group for multicast) or a TCP server.
    QUdpSocket udp;
    QTcpServer tcp;
    quint16 port = 0;
    QString destination = QStringLiteral("127.0.0.1");
    if (transport == QLatin1String("tcp")) {
        // Port 0 lets the system choose a free port, which is read back and handed to the service.
        // The peer listens before the service exists, so the first event is not missed.
        QVERIFY(tcp.listen(QHostAddress(QHostAddress::LocalHost), 0));
        port = tcp.serverPort();
    } else if (transport == QLatin1String("multicast")) {
        destination = QStringLiteral("239.2.3.1");
        // Qt requires an IPv4 socket bound to AnyIPv4 for joining an IPv4 group, and the binding
        // has to come before the join.
        QVERIFY(udp.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
        QVERIFY(udp.joinMulticastGroup(QHostAddress(destination)));
        port = udp.localPort();
    } else {
        QVERIFY(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
        port = udp.localPort();
    }
    CursorOnTargetSettings* cot = _settings->manager->cursorOnTargetSettings();
    cot->cursorOnTargetDestinationAddress()->setRawValue(destination);
    cot->cursorOnTargetDestinationPort()->setRawValue(port);
    // Multicast is ordinary UDP sending to a group address, so only the TCP row turns this off.
    cot->cursorOnTargetSendUDP()->setRawValue(transport != QLatin1String("tcp"));
    cot->cursorOnTargetIncomingPort()->setRawValue(0);
    // Set before the service is built, so it starts with this row's destination and transport.
    cot->enableCursorOnTarget()->setRawValue(true);
    CursorOnTarget::Environment env;
    env.settings = _settings->manager.get();
    // A fixed position gives the station somewhere to report without a positioning device.
    env.stationPosition = [] { return QGeoCoordinate(47.3970, 8.5450, 480); };
    CursorOnTarget service(env);
    service.setSendIntervalMs(100);
    service.trackVehicle(_vehicle);

    // The server is the parent of this socket. Declared after tcp, the pointer is destroyed first
    // and the socket is not deleted twice.
    std::unique_ptr<QTcpSocket> connection;
    QByteArray stream;
    QList<QByteArray> events;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 1000) {
        // Keeps the event loop running; a blocking sleep would leave the sockets without new data.
        QTest::qWait(20);
        if (transport == QLatin1String("tcp")) {
            if (!connection && tcp.hasPendingConnections()) {
                connection.reset(tcp.nextPendingConnection());
            }
            if (connection) {
                // A read may end in the middle of an event, so the bytes are collected here and
                // cut apart after the loop.
                stream += connection->readAll();
            }
        } else {
            while (udp.hasPendingDatagrams()) {
                events << udp.receiveDatagram().data();
            }
        }
    }
    // Over TCP the events follow one another on the stream.
    for (int end = stream.indexOf("</event>"); end >= 0; end = stream.indexOf("</event>")) {
        // The closing tag is 8 characters long: found at 400, it gives an event of 408 bytes. An
        // unfinished event at the end of the stream stays there and is not counted.
        events << stream.left(end + 8).trimmed();
        stream.remove(0, end + 8);
    }
    int station = 0;
    int vehicle = 0;
    for (const QByteArray& data : events) {
        std::unique_ptr<CoTEntity> heard(CoTEntity::fromDatagram(data));
        // Anything received that does not parse fails the test, with its first 200 bytes as the
        // message.
        QVERIFY2(heard, data.left(200).constData());
        if (heard->id() == QLatin1String("Skyloom")) {
            station++;
        } else if (heard->id() == _vehicle->name()) {
            vehicle++;
            // Where the fake vehicle's GLOBAL_POSITION_INT puts it (47.3977420 N 8.5455940 E,
            // moving by a few centimetres).
            QVERIFY2(qAbs(heard->location().latitude() - 47.397742) < 1e-4 && qAbs(heard->location().longitude() - 8.545594) < 1e-4,
                     qPrintable(heard->location().toString()));
        }
    }
    // The station at once (the vehicle is tracked from just after), then both each tick.
    QVERIFY2(station >= 4 && vehicle >= 3, qPrintable(QStringLiteral("%1 %2").arg(station).arg(vehicle)));
    // The station's extra first event is taken off before comparing. With 10 and 9 events the
    // difference is 0; 11 and 9 still pass, as the second may end between two sends, but 12 and 9
    // do not.
    QVERIFY2(qAbs(station - 1 - vehicle) <= 1, qPrintable(QStringLiteral("%1 %2").arg(station).arg(vehicle)));
}

QTEST_GUILESS_MAIN(CoTVehicleEventTest)
#include "tst_CoTVehicleEvent.moc"
