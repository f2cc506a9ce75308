/*
 * Feeds a TrajectoryPoints recorder by emitting coordinateChanged on a real Vehicle, while the
 * recorder reads its time from _now. Since _step moves the clock and then emits, tests control
 * both the distance and the time between updates and can check the list straight after a step. A
 * step may be ignored, move the last point or add a new one, and the tests pin down the limits
 * between these outcomes. Others cover thinning of long trails, stopping and starting, the flight
 * distance, and going back to a checkpoint. Each test begins with a fresh vehicle and a trail
 * already started.
 */
#include "TrajectoryPoints.h"
#include "VehicleTestSupport.h"

// The flight trail of a vehicle made from a heartbeat, with a clock the test moves.
class TrajectoryPointsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstPointAppended();
    void distanceTolerance_data();
    void distanceTolerance();
    void fixedWingTolerance();
    void stepsAtLeast100msApart();
    void straightFlightMovesLastPoint();
    void headingChange_data();
    void headingChange();
    void courseAcrossNorthIsOneSegment();
    void thinningAbove10000();
    void thinMatchesOneByOneRemoval_data();
    void thinMatchesOneByOneRemoval();
    void stopKeepsStartClears();
    void flightDistanceOnlyFromAcceptedSteps();
    void invalidCoordinateIgnored();
    void takenBackToACheckpoint_data();
    void takenBackToACheckpoint();

private:
    // The clock moves before the signal, so the trail sees the new time while it handles the step.
    // The default of 200 ms is well past the 100 ms minimum, which leaves distance and course to
    // decide.
    void _step(const QGeoCoordinate& coordinate, qint64 advanceMsecs = 200)
    {
        _now += advanceMsecs;
        emit _vehicle->coordinateChanged(coordinate);
    }

    SinkVehicle                         _station;
    // Borrowed from _station, which owns it; valid between init and cleanup.
    Vehicle*                            _vehicle = nullptr;
    // Milliseconds, read by the trail through the lambda given to it in init. It stands still
    // unless a test moves it.
    qint64                              _now = 1000;
    std::unique_ptr<TrajectoryPoints>   _trail;
};

static const QGeoCoordinate kStart(47.3977, 8.5456, 500);

void TrajectoryPointsTest::init()
{
    QVERIFY(_station.start(QStringLiteral("trail"), 5));
    _vehicle = _station.vehicle;
    _now = 1000;
    _trail = std::make_unique<TrajectoryPoints>(_vehicle, nullptr, [this]() { return _now; });
    _trail->start();
}

void TrajectoryPointsTest::cleanup()
{
    // The trail works on the station's vehicle, so it is destroyed before the station is stopped.
    _trail.reset();
    _station.stop();
    _vehicle = nullptr;
}

void TrajectoryPointsTest::firstPointAppended()
{
    QSignalSpy added(_trail.get(), &TrajectoryPoints::pointAdded);
    // No time has passed since start, yet the first point is taken: there is no earlier point to
    // measure from.
    _step(kStart, 0);
    QCOMPARE(added.count(), 1);
    QCOMPARE(_trail->list(), QVariantList{ QVariant::fromValue(kStart) });
}

void TrajectoryPointsTest::distanceTolerance_data()
{
    QTest::addColumn<double>("metres");
    QTest::addColumn<int>("points");
    QTest::newRow("1.9 m ignored") << 1.9 << 1;
    // Slightly over 2 m, because computing the target and measuring back to it can lose a tiny
    // fraction and fall below the limit.
    QTest::newRow("2.0 m taken") << 2.0001 << 2;
    QTest::newRow("5 m taken") << 5.0 << 2;
}

void TrajectoryPointsTest::distanceTolerance()
{
    QFETCH(double, metres);
    QFETCH(int, points);
    QCOMPARE(_trail->distanceTolerance(), 2.0);
    _step(kStart);
    _step(kStart.atDistanceAndAzimuth(metres, 90));
    QCOMPARE(_trail->list().count(), points);
}

void TrajectoryPointsTest::fixedWingTolerance()
{
    // The tolerance depends on the vehicle type, so this test needs a second vehicle. It is made
    // by emitting the heartbeat signal directly, with system id 9 and a fixed-wing type.
    SinkVehicle plane;
    plane.fixture = std::make_unique<VehicleFixture>();
    plane.sink = std::make_unique<QUdpSocket>();
    QVERIFY(plane.sink->bind(QHostAddress(QHostAddress::LocalHost), 0));
    plane.link = plane.fixture->addUdpLink(QStringLiteral("plane"), plane.sink->localPort());
    QVERIFY(plane.link);
    emit plane.fixture->protocol.vehicleHeartbeatInfo(plane.link, 9, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING);
    Vehicle* vehicle = plane.fixture->manager.getVehicleById(9);
    QVERIFY(vehicle);
    TrajectoryPoints trail(vehicle, nullptr, [this]() { return _now; });
    QCOMPARE(trail.distanceTolerance(), 4.0);
    trail.start();
    _now += 200;
    emit vehicle->coordinateChanged(kStart);
    _now += 200;
    emit vehicle->coordinateChanged(kStart.atDistanceAndAzimuth(3.9, 0));
    QCOMPARE(trail.list().count(), 1);
    _now += 200;
    // Measured from kStart, as the 3.9 m step was not stored; from that step it would be only 0.2
    // m.
    emit vehicle->coordinateChanged(kStart.atDistanceAndAzimuth(4.1, 0));
    QCOMPARE(trail.list().count(), 2);
    plane.stop();
}

void TrajectoryPointsTest::stepsAtLeast100msApart()
{
    _step(kStart);
    _step(kStart.atDistanceAndAzimuth(10, 0));
    QCOMPARE(_trail->list().count(), 2);
    // However far, an update 99 ms after the last step is ignored; at 100 ms it counts.
    const QGeoCoordinate east = kStart.atDistanceAndAzimuth(50, 90);
    _step(east, 99);
    QCOMPARE(_trail->list().count(), 2);
    // One ms after the ignored update but 100 ms after the last accepted one: an ignored update
    // does not restart the interval.
    _step(east, 1);
    QCOMPARE(_trail->list().count(), 3);
}

void TrajectoryPointsTest::straightFlightMovesLastPoint()
{
    QSignalSpy added(_trail.get(), &TrajectoryPoints::pointAdded);
    QSignalSpy moved(_trail.get(), &TrajectoryPoints::updateLastPoint);
    QGeoCoordinate position = kStart;
    _step(position);
    for (int i = 0; i < 20; ++i) {
        position = position.atDistanceAndAzimuth(5, 45);
        _step(position);
    }
    QCOMPARE(_trail->list().count(), 2);
    QCOMPARE(added.count(), 2);
    // Of 21 steps the first two add points, since a single point has no course to compare with;
    // the other 19 keep the course and move the end.
    QCOMPARE(moved.count(), 19);
    QCOMPARE(_trail->list().last().value<QGeoCoordinate>(), position);
}

void TrajectoryPointsTest::headingChange_data()
{
    QTest::addColumn<double>("turn");
    QTest::addColumn<int>("points");
    QTest::newRow("1.4 degrees extends") << 1.4 << 2;
    // The limit lies between 1.4 and 1.6 degrees of turn from the course of the last segment.
    QTest::newRow("1.6 degrees starts a segment") << 1.6 << 3;
    QTest::newRow("a right angle") << 90.0 << 3;
}

void TrajectoryPointsTest::headingChange()
{
    QFETCH(double, turn);
    QFETCH(int, points);
    QGeoCoordinate position = kStart;
    _step(position);
    position = position.atDistanceAndAzimuth(100, 60);
    _step(position);
    // The azimuth of the next step is measured from the last point: aim the step so it
    // leaves it at 60 + turn degrees.
    _step(position.atDistanceAndAzimuth(100, 60 + turn));
    QCOMPARE(_trail->list().count(), points);
}

void TrajectoryPointsTest::courseAcrossNorthIsOneSegment()
{
    // Flying due north weaving by half a degree either side: one straight segment,
    // not a new point on every step.
    QGeoCoordinate position = kStart;
    _step(position);
    for (int i = 0; i < 10; ++i) {
        // The azimuths 359.5 and 0.5 differ by 359 as plain numbers but by 1 degree as courses,
        // which is below the limit for a new segment.
        position = position.atDistanceAndAzimuth(20, (i % 2) ? 0.5 : 359.5);
        _step(position);
    }
    QCOMPARE(_trail->list().count(), 2);
}

void TrajectoryPointsTest::thinningAbove10000()
{
    // A zigzag: every step turns, so every step is a point.
    QGeoCoordinate position = kStart;
    _step(position);
    int i = 0;
    while (_trail->list().count() < 10001) {
        // Steps of 3 m exceed the 2 m tolerance, and the course swings 70 degrees between 80 and
        // 10, so no step is ignored or merged.
        position = position.atDistanceAndAzimuth(3, (i++ % 2) ? 10 : 80);
        _step(position);
    }
    const QVariantList before = _trail->list();
    // Exactly 10001 points are still left alone; the next new point sets off the thinning.
    QCOMPARE(before.count(), 10001);

    QList<QByteArray> order;
    connect(_trail.get(), &TrajectoryPoints::pointsUpdated, this, [&order]() { order << "updated"; });
    connect(_trail.get(), &TrajectoryPoints::pointAdded, this, [&order]() { order << "added"; });
    position = position.atDistanceAndAzimuth(3, (i++ % 2) ? 10 : 80);
    _step(position);

    const QVariantList after = _trail->list();
    // Positions 1, 4, 7, ... 9997 of the old list go, 3333 in all. That leaves 10001 - 3333 =
    // 6668, and the new point makes 6669.
    QCOMPARE(after.count(), 6669);
    // The old points are thinned first and the new one is appended to the shortened list, so the
    // step that sets off the thinning is itself kept.
    QCOMPARE(order, (QList<QByteArray>{ "updated", "added" }));
    QCOMPARE(after.first(), before.first());
    QCOMPARE(after.at(1), before.at(2));
    QCOMPARE(after.at(2), before.at(3));
    QCOMPARE(after.at(3), before.at(5));
    QCOMPARE(after.at(6667), before.last());
    QCOMPARE(after.last().value<QGeoCoordinate>(), position);
}

// The trail thinned as the rule says it: remove position 1, 3, 5, ... of the list as
// it shortens, while a later point remains.
static QVariantList thinnedOneByOne(QVariantList points)
{
    int i = 1;
    // Each removal shifts the rest down by one, so stepping by 2 drops every third original point:
    // 0 1 2 3 4 5 6 becomes 0 2 3 5 6. The bound keeps the last point, and with fewer than three
    // points nothing is removed.
    while (i < points.count() - 1) {
        points.removeAt(i);
        i += 2;
    }
    return points;
}

void TrajectoryPointsTest::thinMatchesOneByOneRemoval_data()
{
    QTest::addColumn<int>("count");
    // Three is the shortest list that loses a point. The runs of consecutive lengths cover each
    // remainder of a division by three, which decides how the end of the list is treated.
    for (int count : { 0, 1, 2, 3, 4, 5, 6, 7, 10, 100, 10001, 10002, 10003 }) {
        QTest::newRow(qPrintable(QString::number(count))) << count;
    }
}

void TrajectoryPointsTest::thinMatchesOneByOneRemoval()
{
    QFETCH(int, count);
    QVariantList points;
    for (int i = 0; i < count; ++i) {
        // Plain numbers in place of coordinates: a mismatch then shows directly which position was
        // wrongly kept or removed.
        points << i;
    }
    QVariantList thinned = points;
    TrajectoryPoints::thin(thinned);
    QCOMPARE(thinned, thinnedOneByOne(points));
}

void TrajectoryPointsTest::stopKeepsStartClears()
{
    _step(kStart);
    _step(kStart.atDistanceAndAzimuth(10, 0));
    _trail->stop();
    // Far enough and late enough to count, so only the stop can keep it out.
    _step(kStart.atDistanceAndAzimuth(30, 90));
    QCOMPARE(_trail->list().count(), 2);

    QSignalSpy cleared(_trail.get(), &TrajectoryPoints::pointsCleared);
    _trail->start();
    _trail->start();    // a second start connects once
    // Each start clears the list, even when the trail is already running.
    QCOMPARE(cleared.count(), 2);
    QVERIFY(_trail->list().isEmpty());
    QSignalSpy added(_trail.get(), &TrajectoryPoints::pointAdded);
    _step(kStart);
    QCOMPARE(added.count(), 1);
}

void TrajectoryPointsTest::flightDistanceOnlyFromAcceptedSteps()
{
    const double start = _vehicle->flightDistance()->rawValue().toDouble();
    _step(kStart);
    _step(kStart.atDistanceAndAzimuth(10, 0));
    _step(kStart.atDistanceAndAzimuth(40, 0), 50);      // too soon
    // Only 0.5 m from the last accepted point at 10 m. Measured from the ignored one at 40 m it
    // would be 29.5 m and would wrongly count.
    _step(kStart.atDistanceAndAzimuth(10.5, 0));        // below the tolerance
    _trail->stop();
    _step(kStart.atDistanceAndAzimuth(500, 0));         // not recording
    // Compared with the value read at the beginning, so the check does not rely on the distance
    // starting at zero.
    QVERIFY(qAbs(_vehicle->flightDistance()->rawValue().toDouble() - start - 10) < 0.01);
}

void TrajectoryPointsTest::invalidCoordinateIgnored()
{
    // A default QGeoCoordinate is not valid. The clock still moves 200 ms, so the time limit is
    // not what refuses it.
    _step(QGeoCoordinate());
    QVERIFY(_trail->list().isEmpty());
}

void TrajectoryPointsTest::takenBackToACheckpoint_data()
{
    QTest::addColumn<QString>("since");
    QTest::newRow("points added") << "points added";
    QTest::newRow("the last point moved on") << "last point moved";
    QTest::newRow("cleared") << "cleared";
    // No branch below handles this value, so the trail is unchanged when restore is called.
    QTest::newRow("nothing") << "nothing";
}

// The trail as it was at a checkpoint, whatever was recorded since: the points after it
// go, the last one is where it was, and the trail goes on from there.
void TrajectoryPointsTest::takenBackToACheckpoint()
{
    QFETCH(QString, since);
    QGeoCoordinate position = kStart;
    QList<QGeoCoordinate> stepped { position };
    _step(position);
    position = position.atDistanceAndAzimuth(50, 0);
    stepped << position;
    _step(position);
    // A right-angle turn, so that the third step adds a point instead of moving the second.
    position = position.atDistanceAndAzimuth(50, 90);
    stepped << position;
    _step(position);
    const QVariantList kept = _trail->list();
    QCOMPARE(kept.count(), 3);
    for (int i = 0; i < stepped.count(); i++) {
        QVERIFY(kept[i].value<QGeoCoordinate>().distanceTo(stepped[i]) < 0.01);
    }
    const TrajectoryPoints::Checkpoint checkpoint = _trail->checkpoint();

    if (since == QLatin1String("points added")) {
        // Each target lies in a sharply different direction from the one before, so all three
        // steps add points: 3 + 3 = 6.
        for (double azimuth : { 0.0, 180.0, 45.0 }) {
            _step(position.atDistanceAndAzimuth(300, azimuth));
        }
        QCOMPARE(_trail->list().count(), 6);
    } else if (since == QLatin1String("last point moved")) {
        // Straight on along the last course of 90 degrees: the end moves but the count stays 3, so
        // a restore cannot rely on the number of points alone.
        _step(position.atDistanceAndAzimuth(200, 90));
        QCOMPARE(_trail->list().count(), 3);
        QVERIFY(_trail->list().last() != kept.last());
    } else if (since == QLatin1String("cleared")) {
        _trail->stop();
        _trail->start();
        _step(position.atDistanceAndAzimuth(500, 0));
        QCOMPARE(_trail->list().count(), 1);
    }
    // Made after the changes, so the spies count only what restore itself emits.
    QSignalSpy updated(_trail.get(), &TrajectoryPoints::pointsUpdated);
    QSignalSpy cleared(_trail.get(), &TrajectoryPoints::pointsCleared);
    _trail->restore(checkpoint);
    if (since == QLatin1String("cleared")) {
        // A checkpoint from before a clear cannot bring its points back; restore empties the trail
        // instead, including the point recorded since.
        QCOMPARE(cleared.count(), 1);
        QVERIFY(_trail->list().isEmpty());
        return;
    }
    // Restoring an unchanged trail sends no update.
    QCOMPARE(updated.count(), since == QLatin1String("nothing") ? 0 : 1);
    QCOMPARE(_trail->list(), kept);
    // On from where it was: the next step starts at the checkpoint's last point.
    const double before = _vehicle->flightDistance()->rawValue().toDouble();
    // Turning back west adds a fourth point and 30 m. Had the moved end been kept as the starting
    // place, 200 m further east, the step would have added 230 m.
    _step(position.atDistanceAndAzimuth(30, 270));
    QCOMPARE(_trail->list().count(), 4);
    QVERIFY(qAbs(_vehicle->flightDistance()->rawValue().toDouble() - before - 30) < 0.01);
}

QTEST_GUILESS_MAIN(TrajectoryPointsTest)
#include "tst_TrajectoryPoints.moc"
