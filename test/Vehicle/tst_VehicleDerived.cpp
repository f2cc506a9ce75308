#include "VehicleTestSupport.h"

#include <cmath>

// Values the vehicle computes from what it receives: distance and heading to home at
// most four times a second, altitude above terrain with the last known value, flight
// distance, and what stays unavailable while its inputs are missing.
class VehicleDerivedTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void homeNotKnown();
    void distanceAndHeadingToHome_data();
    void distanceAndHeadingToHome();
    void homeUpdatesAtMostEvery250ms();
    void newHomeMeasuredWhileStandingStill_data();
    void newHomeMeasuredWhileStandingStill();
    void smallHeadingChangesNotWritten();
    void altitudeAboveTerrain();
    void terrainUnavailable();
    void unavailableWithoutInputs();
    void flightDistanceAccumulates();

private:
    void _deliver(const mavlink_message_t& message) { emit _f->protocol.messageReceived(_link, message); }
    void _sendHome(const QGeoCoordinate& home);
    void _sendPosition(const QGeoCoordinate& position);
    double _fact(Fact* fact) const { return fact->rawValue().toDouble(); }

    VehicleFixture* _f = nullptr;
    SinkVehicle     _station;
    LinkInterface*  _link = nullptr;
    Vehicle*        _vehicle = nullptr;
};

static const uint8_t kSys = 7;
static const QGeoCoordinate kHome(47.3977420, 8.5455940, 488.0);

void VehicleDerivedTest::init()
{
    QVERIFY(_station.start(QStringLiteral("derived"), kSys));
    _f = _station.fixture.get();
    _link = _station.link;
    _vehicle = _station.vehicle;
}

void VehicleDerivedTest::cleanup()
{
    _station.stop();
    _f = nullptr;
    _link = nullptr;
    _vehicle = nullptr;
}

void VehicleDerivedTest::_sendHome(const QGeoCoordinate& home)
{
    mavlink_message_t m;
    const float q[4] = { 1, 0, 0, 0 };
    mavlink_msg_home_position_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, qRound(home.latitude() * 1e7), qRound(home.longitude() * 1e7),
                                        qRound(home.altitude() * 1000), 0, 0, 0, q, 0, 0, 0, 0);
    _deliver(m);
}

void VehicleDerivedTest::_sendPosition(const QGeoCoordinate& position)
{
    mavlink_message_t m;
    mavlink_msg_global_position_int_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, qRound(position.latitude() * 1e7),
                                              qRound(position.longitude() * 1e7), qRound(position.altitude() * 1000), 10000, 0, 0, 0, 0);
    _deliver(m);
}

void VehicleDerivedTest::homeNotKnown()
{
    QTest::qWait(300);
    _sendPosition(kHome.atDistanceAndAzimuth(100, 90));
    QVERIFY(_vehicle->coordinate().isValid());
    QCOMPARE(_fact(_vehicle->distanceToHome()), 0.0);
    QCOMPARE(_fact(_vehicle->headingToHome()), -90.0);
}

void VehicleDerivedTest::distanceAndHeadingToHome_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("bearingFromHome");
    QTest::addColumn<double>("headingToHome");

    // The heading is the azimuth from the vehicle to home less 90 degrees.
    QTest::newRow("100 m east") << 100.0 << 90.0 << 180.0;
    QTest::newRow("250 m north") << 250.0 << 0.0 << 90.0;
    QTest::newRow("1 km west") << 1000.0 << 270.0 << 0.0;
    QTest::newRow("40 m south-south-west") << 40.0 << 190.0 << -80.0;
    QTest::newRow("100 m north-east") << 100.0 << 45.0 << 135.0;
    QTest::newRow("150 m south-west") << 150.0 << 225.0 << -45.0;
    // Within a metre of home there is no heading.
    QTest::newRow("0.8 m east") << 0.8 << 90.0 << -90.0;
}

void VehicleDerivedTest::distanceAndHeadingToHome()
{
    QFETCH(double, distance);
    QFETCH(double, bearingFromHome);
    QFETCH(double, headingToHome);

    _sendHome(kHome);
    QVERIFY(_vehicle->homePositionValid());
    QTest::qWait(300);
    _sendPosition(kHome.atDistanceAndAzimuth(distance, bearingFromHome));

    QVERIFY2(std::fabs(_fact(_vehicle->distanceToHome()) - distance) < 0.02, qPrintable(QString::number(_fact(_vehicle->distanceToHome()))));
    QVERIFY2(std::fabs(_fact(_vehicle->headingToHome()) - headingToHome) < 0.05, qPrintable(QString::number(_fact(_vehicle->headingToHome()))));
}

void VehicleDerivedTest::homeUpdatesAtMostEvery250ms()
{
    _sendHome(kHome);
    QTest::qWait(300);
    _sendPosition(kHome.atDistanceAndAzimuth(100, 90));
    QVERIFY(std::fabs(_fact(_vehicle->distanceToHome()) - 100) < 0.02);

    // A second position 100 ms later is not used ...
    QTest::qWait(100);
    _sendPosition(kHome.atDistanceAndAzimuth(200, 90));
    QVERIFY(std::fabs(_fact(_vehicle->distanceToHome()) - 100) < 0.02);
    // ... one more than 250 ms after the last update is.
    QTest::qWait(200);
    _sendPosition(kHome.atDistanceAndAzimuth(300, 90));
    QVERIFY(std::fabs(_fact(_vehicle->distanceToHome()) - 300) < 0.02);
}

// The vehicle stands still (its position repeats, or none comes) and its home moves: the
// distance is that to the new home, however soon after the last position it came.
void VehicleDerivedTest::newHomeMeasuredWhileStandingStill_data()
{
    QTest::addColumn<int>("afterPositionMs");
    QTest::addColumn<bool>("positionRepeats");

    QTest::newRow("right after a position") << 0 << false;
    QTest::newRow("100 ms after a position") << 100 << false;
    QTest::newRow("right after, the same position again") << 0 << true;
    QTest::newRow("300 ms after a position") << 300 << false;
}

void VehicleDerivedTest::newHomeMeasuredWhileStandingStill()
{
    QFETCH(int, afterPositionMs);
    QFETCH(bool, positionRepeats);

    const QGeoCoordinate vehicle = kHome.atDistanceAndAzimuth(0.2, 90);
    _sendHome(kHome);
    QTest::qWait(300);
    _sendPosition(vehicle);
    QVERIFY(std::fabs(_fact(_vehicle->distanceToHome()) - 0.2) < 0.05);

    if (afterPositionMs > 0) {
        QTest::qWait(afterPositionMs);
    }
    const QGeoCoordinate newHome = kHome.atDistanceAndAzimuth(290, 200, 0);
    _sendHome(newHome);
    QCOMPARE(_vehicle->homePosition().distanceTo(newHome) < 0.05, true);
    const double expected = vehicle.distanceTo(newHome);
    if (positionRepeats) {
        for (int i = 0; i < 5; i++) {
            _sendPosition(vehicle);
            QTest::qWait(100);
        }
    }
    QTRY_VERIFY2_WITH_TIMEOUT(std::fabs(_fact(_vehicle->distanceToHome()) - expected) < 0.05,
                              qPrintable(QString::number(_fact(_vehicle->distanceToHome()))), 2000);
}

void VehicleDerivedTest::smallHeadingChangesNotWritten()
{
    _sendHome(kHome);
    QTest::qWait(300);
    _sendPosition(kHome.atDistanceAndAzimuth(1000, 90));
    QVERIFY(std::fabs(_fact(_vehicle->headingToHome()) - 180) < 0.05);

    // 0.3 degrees further round: the heading stays, the distance follows.
    QTest::qWait(300);
    _sendPosition(kHome.atDistanceAndAzimuth(1100, 90.3));
    QVERIFY(std::fabs(_fact(_vehicle->headingToHome()) - 180) < 0.05);
    QVERIFY(std::fabs(_fact(_vehicle->distanceToHome()) - 1100) < 0.05);
    // 1 degree further: written.
    QTest::qWait(300);
    _sendPosition(kHome.atDistanceAndAzimuth(1100, 91));
    QVERIFY(std::fabs(_fact(_vehicle->headingToHome()) - 181) < 0.05);
}

void VehicleDerivedTest::altitudeAboveTerrain()
{
    QSignalSpy lastKnown(_vehicle, &Vehicle::lastKnownAltitudeAGLChanged);
    QVERIFY(std::isnan(_vehicle->lastKnownAltitudeAGL()));

    auto sendAmsl = [this](float amsl) {
        mavlink_message_t m;
        mavlink_msg_altitude_pack_chan(kSys, 1, MAVLINK_COMM_0, &m, 0, amsl, amsl, 0, 20, 0, 0);
        _deliver(m);
    };

    // No terrain height yet (not 0 m): no altitude above ground.
    QVERIFY(std::isnan(_fact(_vehicle->altitudeTerrain())));
    sendAmsl(500);
    QVERIFY(std::isnan(_fact(_vehicle->altitudeAGL())));
    QCOMPARE(lastKnown.count(), 0);

    // Terrain heights come from the terrain service; written here as it would.
    _vehicle->altitudeTerrain()->setRawValue(100.0);
    QCOMPARE(_fact(_vehicle->altitudeAGL()), 400.0);
    QCOMPARE(_vehicle->lastKnownAltitudeAGL(), 400.0);
    QCOMPARE(lastKnown.count(), 1);
    QCOMPARE(lastKnown[0][0].toDouble(), 400.0);

    // A change of 0.1 m or less is not written to the fact, but is known.
    sendAmsl(500.0625f);
    QCOMPARE(_fact(_vehicle->altitudeAGL()), 400.0);
    QCOMPARE(_vehicle->lastKnownAltitudeAGL(), 400.0625);
    sendAmsl(500.25f);
    QCOMPARE(_fact(_vehicle->altitudeAGL()), 400.25);

    // Terrain lost: no altitude above ground, the last known one stays.
    _vehicle->altitudeTerrain()->setRawValue(std::numeric_limits<double>::quiet_NaN());
    QVERIFY(std::isnan(_fact(_vehicle->altitudeAGL())));
    QCOMPARE(_vehicle->lastKnownAltitudeAGL(), 400.25);
    const int announced = lastKnown.count();
    sendAmsl(600);
    QVERIFY(std::isnan(_fact(_vehicle->altitudeAGL())));
    QCOMPARE(lastKnown.count(), announced);

    // Back again: the fact is written whatever the difference.
    _vehicle->altitudeTerrain()->setRawValue(599.95);
    QVERIFY(std::fabs(_fact(_vehicle->altitudeAGL()) - 0.05) < 1e-6);
}

void VehicleDerivedTest::terrainUnavailable()
{
    // The terrain height is looked up once a second while the vehicle has a position;
    // none is available here, so it stays not available, and so does the height above it.
    QSignalSpy lookups(_vehicle->altitudeTerrain(), &Fact::rawValueChanged);
    QVERIFY(std::isnan(_fact(_vehicle->altitudeTerrain())));
    QTest::qWait(1200);
    QCOMPARE(lookups.count(), 0);

    _sendPosition(kHome);
    QTRY_VERIFY_WITH_TIMEOUT(lookups.count() >= 1, 2500);
    QVERIFY(std::isnan(_fact(_vehicle->altitudeTerrain())));
    QVERIFY(std::isnan(_fact(_vehicle->altitudeAGL())));
    QVERIFY(std::isnan(_vehicle->lastKnownAltitudeAGL()));
}

void VehicleDerivedTest::unavailableWithoutInputs()
{
    _sendPosition(kHome);
    // No position of the ground station yet.
    QVERIFY(std::isnan(_fact(_vehicle->distanceToGCS())));
    // No parameters: the hobbs meter reads zero, the modes unknown.
    QCOMPARE(_vehicle->hobbsMeter(), QStringLiteral("0000:00:00"));
    QCOMPARE(_vehicle->hobbs()->rawValue().toString(), QStringLiteral("0000:00:00"));
    QCOMPARE(_vehicle->rcInputMode(), Vehicle::RCInputModeUnknown);
    QCOMPARE(_vehicle->ekfHeightMode(), Vehicle::EKFHeightModeUnknown);
    QCOMPARE(_vehicle->property("rcInputMode").toInt(), -1);
    QCOMPARE(_vehicle->property("ekfHeightMode").toInt(), -1);
    emit _vehicle->hobbsMeterChanged();
    QCOMPARE(_vehicle->hobbs()->rawValue().toString(), QStringLiteral("0000:00:00"));
    // No mission: no next waypoint.
    QVERIFY(std::isnan(_fact(_vehicle->headingToNextWP())));
}

void VehicleDerivedTest::flightDistanceAccumulates()
{
    QCOMPARE(_fact(_vehicle->flightDistance()), 0.0);
    _vehicle->updateFlightDistance(12.5);
    _vehicle->updateFlightDistance(7.25);
    QCOMPARE(_fact(_vehicle->flightDistance()), 19.75);
}

QTEST_GUILESS_MAIN(VehicleDerivedTest)
#include "tst_VehicleDerived.moc"
