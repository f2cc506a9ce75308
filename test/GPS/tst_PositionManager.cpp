/*
 * Drives OrvPositionManager through its source kinds and checks the position, heading, WGS84
 * altitude and signals it publishes. Each test gets a new manager from init(), already running on
 * a scripted internal source. Fixes delivered by that source are checked at once, whereas NMEA
 * sent over UDP or a pty arrives through the event loop and has to be waited for. Tests that
 * expect nothing to happen therefore first wait for a later event or a fixed delay.
 */
#include "VehicleTestSupport.h"

#include <QProcess>
#include <QSerialPort>

#include "NmeaTestSupport.h"
#include "OrvPositionManager.h"
#include "SimulatedPosition.h"
#include "UdpIODevice.h"

// The station position manager with real sources: NMEA from a UDP socket and a
// serial pty pair, the simulated walk, and a scripted source standing in for the
// core plugin's.
class PositionManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void positionFilter_data();
    void positionFilter();
    void publishesChangesOnly();
    void headingOnlyFromThePluginSource();
    void nmeaOverUdp();
    void geoidSeparation_data();
    void geoidSeparation();
    void withoutDeviceTheLastPositionStays();
    void secondDeviceReplacesTheFirst();
    void sameKindTwiceKeepsOneConnection();
    void wgs84AltitudeNeedsNmea();
    void simulatedWalk();
    void simulatedWalkStartsAtVehicleHome();
    void serialReceiverOnPty();

private:
    std::unique_ptr<UdpIODevice> udpDevice();

    OrvPositionManager* _manager = nullptr;
    // Built with the manager as its constructor argument and not deleted on its own: cleanup()
    // deletes the manager alone and then clears both pointers.
    ScriptedPositionSource* _plugin = nullptr;
};

void PositionManagerTest::init()
{
    _manager = new OrvPositionManager(nullptr, nullptr);
    _plugin = new ScriptedPositionSource(_manager);
    // Starts the internal source too, which is why tests find it running and why its start count
    // is already one when a test begins.
    _manager->startSources(_plugin, nullptr);
}

void PositionManagerTest::cleanup()
{
    delete _manager;
    _manager = nullptr;
    _plugin = nullptr;
}

std::unique_ptr<UdpIODevice> PositionManagerTest::udpDevice()
{
    auto device = std::make_unique<UdpIODevice>();
    // Port 0 lets the system pick a free port, which tests read back with localPort(). The caller
    // owns the device and hands the manager a raw pointer; a failed bind gives null, so callers
    // verify the result first.
    if (!device->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        return nullptr;
    }
    return device;
}

void PositionManagerTest::positionFilter_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<bool>("published");
    QTest::newRow("ordinary")               << 47.3977 << 8.5456 << true;
    // A station near the equator or on the prime meridian has a position.
    QTest::newRow("0.0005 north")           << 0.0005 << 8.5456 << true;
    QTest::newRow("0.001 west of Greenwich") << 51.4779 << -0.001 << true;
    QTest::newRow("just outside 0.001")      << 0.0011 << -0.0011 << true;
    // Qt regards 0,0 as a valid coordinate, so refusing it is the manager's own rule, and it takes
    // both values being zero. The two rows after this one are coordinates that Qt itself calls
    // invalid.
    QTest::newRow("exactly 0,0: no fix")     << 0.0 << 0.0 << false;
    QTest::newRow("latitude not a number")   << qQNaN() << 8.5 << false;
    QTest::newRow("latitude out of range")   << 91.0 << 8.5 << false;
}

void PositionManagerTest::positionFilter()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(bool, published);
    QCOMPARE(_manager->currentSourceKind(), OrvPositionManager::InternalSource);
    QVERIFY(_plugin->running);

    QSignalSpy changed(_manager, &OrvPositionManager::gcsPositionChanged);
    QSignalSpy info(_manager, &OrvPositionManager::positionInfoUpdated);
    const QGeoPositionInfo delivered = positionInfo(lat, lon, 500);
    _plugin->deliver(delivered);
    // The raw update is signalled once for refused fixes as well; the filter affects just the
    // published position. A refused fix leaves the position invalid as it was, so no change is
    // signalled for it.
    QCOMPARE(info.count(), 1);
    QCOMPARE(_manager->gcsPosition().isValid(), published);
    QCOMPARE(changed.count(), published ? 1 : 0);
    if (published) {
        QCOMPARE(_manager->gcsPosition(), QGeoCoordinate(lat, lon, 500));
    }
    // The last update is kept whatever it held.
    QCOMPARE(_manager->lastPositionInfo(), delivered);
}

void PositionManagerTest::publishesChangesOnly()
{
    QSignalSpy changed(_manager, &OrvPositionManager::gcsPositionChanged);
    const QGeoPositionInfo fix = positionInfo(47.1, 8.2, 400);
    _plugin->deliver(fix);
    _plugin->deliver(fix);
    QCOMPARE(changed.count(), 1);

    // An update without a time stamp is not valid: the published position goes
    // back to invalid, and says so.
    _plugin->deliver(QGeoPositionInfo(QGeoCoordinate(47.1, 8.2, 400), QDateTime()));
    QCOMPARE(changed.count(), 2);
    QVERIFY(!changed.last().at(0).value<QGeoCoordinate>().isValid());
    QVERIFY(!_manager->gcsPosition().isValid());
}

void PositionManagerTest::headingOnlyFromThePluginSource()
{
    QSignalSpy heading(_manager, &OrvPositionManager::gcsHeadingChanged);
    QGeoPositionInfo info = positionInfo(47.1, 8.2);
    info.setAttribute(QGeoPositionInfo::Direction, 90);
    _plugin->deliver(info);
    QCOMPARE(heading.count(), 1);
    QCOMPARE(_manager->gcsHeading(), 90.0);
    _plugin->deliver(info);
    QCOMPARE(heading.count(), 1);
    // Every update without a direction says "no heading" again.
    _plugin->deliver(positionInfo(47.1, 8.2));
    _plugin->deliver(positionInfo(47.1, 8.2));
    // The count goes 1, 1, 3: the repeated 90 is silent, but both updates without a direction are
    // signalled. "No heading" is NaN, which is unequal even to itself, so comparing old with new
    // cannot filter out repeats.
    QCOMPARE(heading.count(), 3);
    QVERIFY(std::isnan(_manager->gcsHeading()));

    // A manager without a plugin source never publishes one, even from a receiver
    // that reports its course.
    OrvPositionManager plain(nullptr, nullptr);
    plain.startSources(nullptr, nullptr);
    auto device = udpDevice();
    QVERIFY(device);
    plain.setNmeaSourceDevice(device.get());
    QSignalSpy plainHeading(&plain, &OrvPositionManager::gcsHeadingChanged);
    QSignalSpy plainPosition(&plain, &OrvPositionManager::gcsPositionChanged);
    NmeaSender sender(device->localPort());
    sender.send(nmea::rmc(47.2, 8.3, 120.0, 3.0));
    QTRY_VERIFY_WITH_TIMEOUT(plainPosition.count() > 0, 5000);
    // Proves that the course of 120 was parsed and reached the manager, so the zero heading count
    // below is not due to a missing value. The wait for a position above makes sure the sentence
    // has been handled.
    QCOMPARE(plain.lastPositionInfo().attribute(QGeoPositionInfo::Direction), 120.0);
    QCOMPARE(plainHeading.count(), 0);
    QVERIFY(std::isnan(plain.gcsHeading()));
}

void PositionManagerTest::nmeaOverUdp()
{
    auto device = udpDevice();
    QVERIFY(device);
    _manager->setNmeaSourceDevice(device.get());
    QCOMPARE(_manager->currentSourceKind(), OrvPositionManager::NmeaSource);
    // Choosing an NMEA device also stops the internal source. The WGS84 altitude stays NaN until a
    // sentence supplies a geoid separation.
    QVERIFY(!_plugin->running);
    QVERIFY(std::isnan(_manager->geoAltitudeWGS84()));

    NmeaSender sender(device->localPort());
    // RMC goes first because it carries the date, while GGA has just a time of day. RMC has no
    // altitude, so waiting for 488 below shows that the GGA sentence was read too.
    sender.send(nmea::rmc(47.397742, 8.545594));
    sender.send(nmea::gga(47.397742, 8.545594, 488.0, 47.5));
    QTRY_COMPARE_WITH_TIMEOUT(_manager->gcsPosition().altitude(), 488.0, 5000);
    QVERIFY(std::fabs(_manager->gcsPosition().latitude() - 47.397742) < 1e-6);
    QVERIFY(std::fabs(_manager->gcsPosition().longitude() - 8.545594) < 1e-6);
    // Height above sea level plus geoid separation: 488.0 + 47.5 = 535.5.
    QCOMPARE(_manager->geoAltitudeWGS84(), 488.0 + 47.5);
    QCOMPARE(_manager->getPositionInfoError(), QGeoPositionInfoSource::NoError);
    QVERIFY(_manager->isSatelliteBasedPositioningSupported());
    QVERIFY(_manager->updateInterval() >= 0);
}

void PositionManagerTest::geoidSeparation_data()
{
    QTest::addColumn<QByteArray>("sentence");
    QTest::addColumn<double>("separation");
    // Must equal the separation that geoidSeparation() sends before the row's sentence; rows
    // expecting this value check that an unusable sentence leaves it untouched.
    const double kept = 10.0;
    QTest::newRow("GP talker") << nmea::gga(47.1, 8.1, 400, 48.2) << 48.2;
    QTest::newRow("GN talker") << nmea::gga(47.1, 8.1, 400, -12.5, "GN") << -12.5;
    QTest::newRow("GL talker") << nmea::gga(47.1, 8.1, 400, 3.0, "GL") << 3.0;
    QTest::newRow("empty field keeps") << nmea::gga(47.1, 8.1, 400, qQNaN()) << kept;
    // Ends after the altitude unit, the eleventh field, so the separation that would come twelfth
    // is absent. In the hand-written rows 4706.000000 means 47 degrees 6 minutes, or 47.1, and
    // 00806.000000 means 8.1.
    QTest::newRow("eleven fields keeps")
        << nmea::withChecksum("GPGGA," + nmea::now() + ",4706.000000,N,00806.000000,E,1,08,0.9,400.0,M") << kept;
    QTest::newRow("not a number keeps")
        << nmea::withChecksum("GPGGA," + nmea::now() + ",4706.000000,N,00806.000000,E,1,08,0.9,400.0,M,abc,M,,") << kept;
    QTest::newRow("bad checksum keeps")
        << QByteArray("$GPGGA," + nmea::now() + ",4706.000000,N,00806.000000,E,1,08,0.9,400.0,M,77.0,M,,*00\r\n") << kept;
}

void PositionManagerTest::geoidSeparation()
{
    QFETCH(QByteArray, sentence);
    QFETCH(double, separation);
    auto device = udpDevice();
    QVERIFY(device);
    _manager->setNmeaSourceDevice(device.get());
    NmeaSender sender(device->localPort());
    sender.send(nmea::rmc(47.1, 8.1));
    sender.send(nmea::gga(47.1, 8.1, 400, 10.0));
    // Sets the starting point, 400 + 10 = 410, before the row's sentence goes out.
    QTRY_COMPARE_WITH_TIMEOUT(_manager->geoAltitudeWGS84(), 410.0, 5000);

    sender.send(sentence);
    // A sentence that is accepted or refused, then one that moves the fix (and
    // keeps the separation), so the row's sentence has certainly been read.
    sender.send(nmea::gga(47.2, 8.1, 400, qQNaN()));
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(_manager->gcsPosition().latitude() - 47.2) < 1e-6, 5000);
    // Subtracting the altitude leaves the separation in use: 448.2 - 400 = 48.2 for the first row,
    // 410 - 400 = 10 where the old one is kept.
    QCOMPARE(_manager->geoAltitudeWGS84() - _manager->gcsPosition().altitude(), separation);
}

void PositionManagerTest::withoutDeviceTheLastPositionStays()
{
    auto device = udpDevice();
    QVERIFY(device);
    _manager->setNmeaSourceDevice(device.get());
    NmeaSender sender(device->localPort());
    sender.send(nmea::rmc(46.5, 7.5));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->gcsPosition().isValid(), 5000);
    const QGeoCoordinate last = _manager->gcsPosition();

    _manager->setNmeaSourceDevice(nullptr);
    // Removing the device does not fall back to the internal source: the kind stays NMEA with no
    // current source, and the plugin source stays stopped.
    QCOMPARE(_manager->currentSourceKind(), OrvPositionManager::NmeaSource);
    QVERIFY(!_manager->currentSource());
    QCOMPARE(_manager->getPositionInfoError(), QGeoPositionInfoSource::UnknownSourceError);
    QVERIFY(!_manager->isSatelliteBasedPositioningSupported());
    QVERIFY(!_manager->isPositionMethodAvailable());
    sender.send(nmea::rmc(46.6, 7.6));
    // The socket is still open, so a connection left behind could still deliver the new sentence;
    // the delay gives it time to show up.
    QTest::qWait(200);
    QCOMPARE(_manager->gcsPosition(), last);
    QVERIFY(!_plugin->running);
}

void PositionManagerTest::secondDeviceReplacesTheFirst()
{
    auto first = udpDevice();
    auto second = udpDevice();
    QVERIFY(first && second);
    _manager->setNmeaSourceDevice(first.get());
    QGeoPositionInfoSource* firstSource = _manager->currentSource();
    QPointer<QObject> firstSourceAlive(firstSource);
    _manager->setNmeaSourceDevice(second.get());
    // The old source has to be gone by the time the setter returns, as no event loop runs in
    // between. QPointer turns null on destruction, which a plain pointer would not reveal.
    QVERIFY(!firstSourceAlive);
    QVERIFY(_manager->currentSource());

    QSignalSpy info(_manager, &OrvPositionManager::positionInfoUpdated);
    NmeaSender toFirst(first->localPort());
    NmeaSender toSecond(second->localPort());
    // The old device is sent to first, and the extra 200 ms below leaves time for a stray update.
    // Latitude 10.5 in any recorded update would mean the first device is still being read.
    toFirst.send(nmea::rmc(10.5, 20.5));
    toSecond.send(nmea::rmc(11.5, 21.5));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->gcsPosition().isValid(), 5000);
    QTest::qWait(200);
    for (const QList<QVariant>& update : info) {
        QVERIFY(std::fabs(update.at(0).value<QGeoPositionInfo>().coordinate().latitude() - 11.5) < 1e-6);
    }
}

void PositionManagerTest::sameKindTwiceKeepsOneConnection()
{
    _manager->setPositionSource(OrvPositionManager::InternalSource);
    _manager->setPositionSource(OrvPositionManager::InternalSource);
    // One start from init() and one from each call above. Selecting the same kind again restarts
    // the source, yet the single update below must be reported once, so connections must not pile
    // up.
    QCOMPARE(_plugin->starts, 3);
    QVERIFY(_plugin->running);
    QSignalSpy info(_manager, &OrvPositionManager::positionInfoUpdated);
    _plugin->deliver(positionInfo(47.1, 8.2));
    QCOMPARE(info.count(), 1);
}

void PositionManagerTest::wgs84AltitudeNeedsNmea()
{
    _plugin->deliver(positionInfo(47.1, 8.2, 450));
    QCOMPARE(_manager->gcsPosition().altitude(), 450.0);
    QVERIFY(std::isnan(_manager->geoAltitudeWGS84()));
    // The internal source runs with every method the preference asks for.
    QVERIFY(_manager->isSatelliteBasedPositioningSupported());
    // Changed while the source is running: the manager has to ask the source for its methods at
    // each call, not remember an earlier answer.
    _plugin->methods = QGeoPositionInfoSource::NonSatellitePositioningMethods;
    QVERIFY(!_manager->isSatelliteBasedPositioningSupported());
}

void PositionManagerTest::simulatedWalk()
{
    _manager->setPositionSource(OrvPositionManager::SimulatedSource);
    QVERIFY(_manager->isSatelliteBasedPositioningSupported());
    QCOMPARE(_manager->updateInterval(), 1000);
    QSignalSpy changed(_manager, &OrvPositionManager::gcsPositionChanged);
    QVERIFY(changed.wait(3000));
    const QGeoCoordinate start(47.397742, 8.5455941, 488);
    const QGeoCoordinate first = _manager->gcsPosition();
    // The first step from the built-in start is half a metre to the north-east (45 degrees) with a
    // climb of 0.1 m, from 488 to 488.1. This manager was given no vehicle manager, so no home
    // position can move the start.
    QVERIFY(std::fabs(start.distanceTo(first) - 0.5) < 0.01);
    QVERIFY(std::fabs(start.azimuthTo(first) - 45.0) < 0.5);
    QVERIFY(std::fabs(first.altitude() - 488.1) < 1e-6);

    // Asked for a shorter interval, the walk still ticks once a second.
    SimulatedPosition walk(nullptr);
    walk.setUpdateInterval(500);
    walk.startUpdates();
    QCOMPARE(walk.tickInterval(), 1000);
    QSignalSpy timeout(&walk, &QGeoPositionInfoSource::updateTimeout);
    walk.requestUpdate();
    // A single-update request is answered with a timeout signal before the call returns, so no
    // waiting is needed here.
    QCOMPARE(timeout.count(), 1);
}

void PositionManagerTest::simulatedWalkStartsAtVehicleHome()
{
    VehicleFixture fixture;
    // Created before there is a vehicle, so the walk has to pick up a home position that arrives
    // later. Its updates are never started; the position is read directly.
    SimulatedPosition walk(&fixture.manager);
    FakeVehicle fake(7, 1);
    fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    QVERIFY(fixture.connectVehicle(fake, QStringLiteral("home")));
    fake.startHeartbeats(100);
    Vehicle* vehicle = fixture.waitForVehicle(7);
    QVERIFY(vehicle);
    QVERIFY(!vehicle->homePosition().isValid());

    mavlink_message_t home;
    const float q[4] = { 1, 0, 0, 0 };
    // MAVLink carries latitude and longitude in degrees times 1e7 and altitude in millimetres:
    // 463000000 is 46.3, 72000000 is 7.2 and 550000 is 550 m. The distance check below ignores
    // altitude, so the expected coordinate has none.
    mavlink_msg_home_position_pack_chan(7, 1, MAVLINK_COMM_0, &home, 463000000, 72000000, 550000, 0, 0, 0, q, 0, 0, 0, 0);
    fake.finalize(home);
    fake.sendMessage(home);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->homePosition().isValid(), 5000);
    const QGeoCoordinate expected(46.3, 7.2);
    QVERIFY(walk.lastKnownPosition().coordinate().distanceTo(expected) < 0.01);
}

void PositionManagerTest::serialReceiverOnPty()
{
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) {
        QSKIP("socat is not installed");
    }
    QTemporaryDir dir;
    const QString receiverEnd = dir.filePath(QStringLiteral("receiver"));
    const QString stationEnd = dir.filePath(QStringLiteral("station"));
    QProcess pair;
    // socat joins two pseudo-terminals, so bytes written to one link come out of the other. It
    // creates the links some time after starting, hence the wait before opening either.
    pair.start(socat, { QStringLiteral("pty,raw,echo=0,link=") + receiverEnd, QStringLiteral("pty,raw,echo=0,link=") + stationEnd });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receiverEnd) && QFile::exists(stationEnd), 5000);

    QSerialPort port(stationEnd);
    port.setBaudRate(4800);
    // The port is opened here, before the manager gets it.
    QVERIFY2(port.open(QIODevice::ReadOnly), qPrintable(port.errorString()));
    _manager->setNmeaSourceDevice(&port);
    QCOMPARE(_manager->getPositionInfoError(), QGeoPositionInfoSource::NoError);

    QFile receiver(receiverEnd);
    QVERIFY(receiver.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    receiver.write(nmea::rmc(-33.8568, 151.2153));
    receiver.write(nmea::gga(-33.8568, 151.2153, 20.0, 22.0));
    // Both conditions are needed: RMC can already give a valid position, but the separation comes
    // with GGA.
    QTRY_VERIFY_WITH_TIMEOUT(_manager->gcsPosition().isValid() && !std::isnan(_manager->geoAltitudeWGS84()), 5000);
    // Southern latitudes are negative, so adding 33.8568 should give nearly zero.
    QVERIFY(std::fabs(_manager->gcsPosition().latitude() + 33.8568) < 1e-6);
    QCOMPARE(_manager->geoAltitudeWGS84(), 42.0);
    QVERIFY(_manager->isSatelliteBasedPositioningSupported());

    // Detaches the manager before the port is closed, since the port is a local object that the
    // manager would otherwise go on using.
    _manager->setNmeaSourceDevice(nullptr);
    port.close();
    pair.kill();
    // Waits for socat to exit, so the process has ended before its QProcess and then the directory
    // holding the links are destroyed.
    pair.waitForFinished();
}

QTEST_MAIN(PositionManagerTest)
#include "tst_PositionManager.moc"
