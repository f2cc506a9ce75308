// The vehicle event the station writes for a vehicle of its own (a fake vehicle on a
// loopback UDP link): its uid from the name prefix, its battery and flight-time texts,
// a vehicle without a position fix, and no sensor or focus-point event without a gimbal.

#include "VehicleTestSupport.h"

#include "CoTMessageBuilder.h"
#include "CoTTestSupport.h"
#include "FakeVehicle.h"

#include <QtCore/QXmlStreamReader>

#include <cmath>
#include <limits>
#include <memory>

namespace {
constexpr int kSys = 7;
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

private:
    std::unique_ptr<CoTTestSettings> _settings;
    std::unique_ptr<VehicleFixture>  _f;
    std::unique_ptr<FakeVehicle>     _fake;
    Vehicle*                         _vehicle = nullptr;
};

void CoTVehicleEventTest::initTestCase()
{
    _settings = std::make_unique<CoTTestSettings>();
    _f = std::make_unique<VehicleFixture>();
    _f->host.appSettingsValue = _settings->manager->appSettings();
    _fake = std::make_unique<FakeVehicle>(kSys, 1);
    _fake->setAutopilotVersion(FakeVehicle::AutopilotVersion{});
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(kSys);
    QVERIFY(_vehicle);
}

void CoTVehicleEventTest::cleanupTestCase()
{
    _fake->stopHeartbeats();
    _f.reset();
    _fake.reset();
    _settings.reset();
}

void CoTVehicleEventTest::uidFromPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("byName");
    QTest::newRow("no prefix: the vehicle's name") << QString() << true;
    QTest::newRow("UAV and the system id") << QStringLiteral("UAV") << false;
}

void CoTVehicleEventTest::uidFromPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(bool, byName);
    std::unique_ptr<QByteArray> packet(CoTMessageBuilder::buildVehiclePacket(_vehicle, QStringLiteral("Base"), prefix));
    QVERIFY(packet);
    const QXmlStreamAttributes event = attributesOf(*packet, QStringLiteral("event"));
    QCOMPARE(event.value("uid").toString(), byName ? _vehicle->name() : QStringLiteral("UAV7"));
    QCOMPARE(event.value("type").toString(), QStringLiteral("a-f-A-M-H-Q"));
    const QXmlStreamAttributes link = attributesOf(*packet, QStringLiteral("link"));
    QCOMPARE(link.value("relation").toString(), QStringLiteral("p-p"));
    QCOMPARE(link.value("uid").toString(), QStringLiteral("Base"));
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
    QTest::newRow("nothing known") << kNaN << 420.0 << kNaN << "0" << "0" << "0";
    QTest::newRow("less than the way home") << 300.0 << 420.0 << 55.0 << "0" << "300" << "55";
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
    _vehicle->batterySummaryFactGroup()->getFact(QStringLiteral("timeRemaining"))->setRawValue(timeRemaining);
    _vehicle->batterySummaryFactGroup()->getFact(QStringLiteral("percentRemaining"))->setRawValue(percent);
    _vehicle->timeEstimateToTargetFactGroup()->getFact(QStringLiteral("safeReturn"))->setRawValue(safeReturn);
    std::unique_ptr<QByteArray> packet(CoTMessageBuilder::buildVehiclePacket(_vehicle, QStringLiteral("Base"), QString()));
    QVERIFY(packet);
    QCOMPARE(textOf(*packet, QStringLiteral("flightTimeRemaining")), flightTimeRemaining);
    QCOMPARE(textOf(*packet, QStringLiteral("batteryTimeRemaining")), batteryTime);
    QCOMPARE(textOf(*packet, QStringLiteral("batteryRemainingCapacity")), batteryRemaining);
    QCOMPARE(textOf(*packet, QStringLiteral("batteryMaxCapacity")), QStringLiteral("100"));
    QCOMPARE(textOf(*packet, QStringLiteral("goHomeBatteryPercent")), QStringLiteral("-2147483648"));
    QCOMPARE(textOf(*packet, QStringLiteral("type")), QStringLiteral("MAVLink"));
}

void CoTVehicleEventTest::withoutFixOrGimbal()
{
    // Heartbeats only: no position yet, but an event all the same.
    QVERIFY(!_vehicle->coordinate().isValid());
    std::unique_ptr<QByteArray> packet(CoTMessageBuilder::buildVehiclePacket(_vehicle, QStringLiteral("Base"), QString()));
    QVERIFY(packet);
    const QXmlStreamAttributes point = attributesOf(*packet, QStringLiteral("point"));
    QCOMPARE(point.value("lat").toString(), QStringLiteral("nan"));
    QCOMPARE(point.value("lon").toString(), QStringLiteral("nan"));
    const QXmlStreamAttributes tool = attributesOf(*packet, QStringLiteral("_uastool"));
    QCOMPARE(tool.value("extendedCot").toString(), QStringLiteral("true"));
    QVERIFY(!packet->contains("<sensor"));
    QVERIFY(!packet->contains("<__video"));
    // The detail's children in their order.
    const QByteArray order[] = { "<_uastool", "<track", "<spatial", "<attitude", "<vehicle>", "<hal>", "<voltage>", "<link" };
    int at = 0;
    for (const QByteArray& tag : order) {
        const int found = packet->indexOf(tag, at);
        QVERIFY2(found > at, tag.constData());
        at = found;
    }
    QVERIFY(packet->indexOf("<point") > packet->indexOf("</detail>"));
    // No gimbal: no sensor point of interest and no focus point.
    QVERIFY(!CoTMessageBuilder::buildSensorPacket(_vehicle));
    QVERIFY(!CoTMessageBuilder::buildFocusPointPacket(_vehicle, QStringLiteral("Base"), true));
}

QTEST_GUILESS_MAIN(CoTVehicleEventTest)
#include "tst_CoTVehicleEvent.moc"
