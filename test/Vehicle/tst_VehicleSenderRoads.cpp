#include "SenderTestSupport.h"

#include "AppSettings.h"
#include "FakePingProbe.h"
#include "TrajectoryPoints.h"
#include "Utility/SteadyClock.h"

#include <QRandomGenerator>

// The roads by which the sender the station hears its vehicle from changes, each as an
// operator met it: stand-ins one after the other while the vehicle is silent, a sender
// called another aircraft followed again, a stand-in that reports from far away, a port
// that copies the vehicle's frames, a vehicle heard from two ports in turn. Then seeded
// scenarios of such events through the vehicle and its manager, checked at every step
// against the fake vehicles' own record. The vehicle's removal for silence and its
// creation again are in tst_VehicleSenderChange.
class VehicleSenderRoadsTest : public QObject
{
    Q_OBJECT

private slots:
    void standInsOneAfterTheOther_data();
    void standInsOneAfterTheOther();
    void calledAnotherAircraftFollowedAgain();
    void standInReportsFromFarAway();
    void secondStandInReportsFromFarAway();
    void copiesOnAnotherPort_data();
    void copiesOnAnotherPort();
    void armedAgainAfterAFadeAWrapLater_data();
    void armedAgainAfterAFadeAWrapLater();
    void vehicleOnTwoPortsInTurn();
    void portChangeThenAFadeAndAStranger();
    void portChangeBehindACopier_data();
    void portChangeBehindACopier();
    void newPortBehindAForwarderOnAnUnjoinedLink();
    void relayRestartsOnTwoPorts_data();
    void relayRestartsOnTwoPorts();
    void newPortHeardBeforeTheRadioIsBack();
    void standInThatCreepsAway();
    void standInBehindACopierAhead();
    void copiersStartingInFlight_data();
    void copiersStartingInFlight();
    void scenarios_data();
    void scenarios();
};

using namespace sender_test;
using namespace same_id_test;

namespace {

// A second aircraft with the vehicle's id that sends to the station's port.
struct OtherAircraft {
    OtherAircraft(Station& station, double northKm, bool armed)
        : aircraft(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, northKm, armed)
    {
        transport = aircraft.fake.addUdpTransport(station.stationPort);
        port = aircraft.fake.udpLocalPort(transport);
    }
    Aircraft    aircraft;
    int         transport = -1;
    quint16     port = 0;
};

// The other aircraft, started while the vehicle is silent, is followed as its stand-in:
// the station hears the vehicle from its port.
bool standInFollowed(OtherAircraft& other, Vehicle* vehicle, LinkInterface* link)
{
    [&] {
        QVERIFY(other.transport >= 0);
        other.aircraft.start();
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), other.port, 10000);
    }();
    return !QTest::currentTestFailed();
}

// The station with its vehicle, whose frames are sent by hand once it is there, and two more
// ports of the vehicle's that send to the station's.
struct StationWithTwoPorts {
    bool start()
    {
        if (!station.start()) {
            return false;
        }
        station.real.fake.stopTelemetry();
        first = station.real.fake.addUdpTransport(station.stationPort);
        second = station.real.fake.addUdpTransport(station.stationPort);
        return first >= 0 && second >= 0;
    }

    // The fake vehicle's time since boot, which its frames carry (taken before it is made).
    const qint64    booted = QDateTime::currentMSecsSinceEpoch();
    Station         station;
    int             first = -1;
    int             second = -1;
};

// The vehicle's frames sent by hand, a frame at a time (its telemetry stopped): what the
// station delivered, by sender port, and for each position that the watched port got in
// first, whether the vehicle took it. Positions carry the vehicle's time since boot from
// booted, taken before the station's fake vehicle was made.
struct FramesByHand {
    FramesByHand(Station& station, qint64 booted, quint16 watched)
        : fake(station.real.fake)
        , booted(booted)
    {
        LinkInterface* link = station.link;
        Vehicle* vehicle = station.vehicle;
        QObject::connect(&station.f.protocol, &MAVLinkProtocol::messageReceived, &watch,
                         [this, link, vehicle, watched](LinkInterface* from, const mavlink_message_t& message) {
                             if (from != link || message.sysid != 1) {
                                 return;
                             }
                             const quint16 port = UDPLink::sourcePort(link->receiveSource());
                             delivered[port]++;
                             if (port == watched && message.msgid == MAVLINK_MSG_ID_GLOBAL_POSITION_INT) {
                                 taken.append(vehicle->heardFrom(link));
                             }
                         });
    }
    mavlink_message_t position(double km)
    {
        mavlink_message_t message;
        mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &message,
                                                  uint32_t(QDateTime::currentMSecsSinceEpoch() - booted), latNorth(km), kLonE7,
                                                  488000, 20000, 0, 0, 0, 9000);
        fake.finalize(message);
        return message;
    }
    // A frame of the vehicle, every fifth a heartbeat, the others its position; the station
    // has taken what comes after the first port's copy of it (on one socket, in order)
    // before the next.
    void send(quint16 firstPort)
    {
        const int before = delivered.value(firstPort);
        fake.sendMessage(frames++ % 5 == 0 ? fake.heartbeat(kCustom, kPosition) : position(0));
        QTRY_VERIFY_WITH_TIMEOUT(delivered.value(firstPort) > before, 5000);
    }

    FakeVehicle&        fake;
    qint64              booted;
    int                 frames = 0;
    QHash<quint16, int> delivered;
    QList<bool>         taken;
    QObject             watch;
};

int commandsOf(const FakeVehicle& fake, int command, int transport)
{
    int count = 0;
    for (const FakeVehicle::ReceivedCommand& received : fake.receivedCommands()) {
        count += received.command == command && received.transport == transport ? 1 : 0;
    }
    return count;
}

// The farthest from where of the positions the station shows for the vehicle, as they come;
// it stops watching when it goes, before what it writes to.
struct FarthestShown {
    FarthestShown(Vehicle* vehicle, const QGeoCoordinate& where)
    {
        QObject::connect(vehicle, &Vehicle::coordinateChanged, &watch, [this, where](const QGeoCoordinate& c) {
            farthest = qMax(farthest, c.distanceTo(where));
        });
    }
    double  farthest = 0;
    QObject watch;
};

// The farthest the vehicle's flight went from where: its track and its flight distance.
double farthestPoint(Vehicle* vehicle, const QGeoCoordinate& where)
{
    double farthest = 0;
    for (const QVariant& point : vehicle->trajectoryPoints()->list()) {
        farthest = qMax(farthest, point.value<QGeoCoordinate>().distanceTo(where));
    }
    return farthest;
}

} // namespace

void VehicleSenderRoadsTest::standInsOneAfterTheOther_data()
{
    QTest::addColumn<bool>("armed");
    QTest::newRow("in flight") << true;
    QTest::newRow("on the ground, then a take-off") << false;
}

// The vehicle's sender is silent; a sender 200 m north is followed, stops; one 300 m
// north starts and is followed. The vehicle speaks again: it is the vehicle at once, told
// naming the one it replaces; when that one stops the vehicle stays connected; a command
// (the take-off on the ground) and an upload go to the vehicle, not to either stand-in;
// and nothing the stand-ins brought is left in the vehicle's flight.
void VehicleSenderRoadsTest::standInsOneAfterTheOther()
{
    QFETCH(bool, armed);

    Station station(armed);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft& real = station.real;
    // The farthest from home the station showed the vehicle, every position it took.
    FarthestShown shown(vehicle, north(0));
    const double& farthest = shown.farthest;

    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    OtherAircraft first(station, 0.2, armed);
    QVERIFY(standInFollowed(first, vehicle, link));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.2)) < 50, 5000);

    first.aircraft.fake.stopTelemetry();
    OtherAircraft second(station, 0.3, armed);
    QVERIFY(standInFollowed(second, vehicle, link));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.3)) < 50, 5000);
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from %1").arg(senderText(first.port))), 1);
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from %1").arg(senderText(second.port))), 1);
    QCOMPARE(f.host.appMessages.count(), 0);

    // ---- the vehicle speaks again ----
    real.fake.setMuted(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 5000);
    const QString back = f.host.appMessages.first();
    QVERIFY2(back.contains(QStringLiteral("is heard again from %1").arg(senderText(station.realPort))) && back.contains(senderText(second.port)),
             qPrintable(back));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 50, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    QCOMPARE(vehicle->armed(), armed);

    // ---- the stand-in stops: the vehicle is heard on ----
    second.aircraft.fake.stopTelemetry();
    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 3 * 20 * int(kSilenceMsecs) / 1000, 10000);
    QCOMPARE(lost.count(), 0);
    QVERIFY(!vehicle->connectionLost());

    // ---- what is addressed to the vehicle goes to it ----
    if (armed) {
        servoCommandAnsweredBy(vehicle, real.fake);
    } else {
        QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
        MAVLinkProtocol::CommandPayload takeoff(vehicle, MAV_CMD_NAV_TAKEOFF);
        takeoff.param7 = 10;
        QVERIFY(vehicle->sendMavCommand(takeoff));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 10000);
        QCOMPARE(results[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
        QCOMPARE(real.fake.commandCount(MAV_CMD_NAV_TAKEOFF), 1);
    }
    if (QTest::currentTestFailed()) {
        return;
    }
    missionUploadedTo(vehicle, real);
    if (QTest::currentTestFailed()) {
        return;
    }
    for (OtherAircraft* other : { &first, &second }) {
        QCOMPARE(other->aircraft.fake.commandCount(kServoCommand), 0);
        QCOMPARE(other->aircraft.fake.commandCount(MAV_CMD_NAV_TAKEOFF), 0);
        QVERIFY(other->aircraft.peer.items(MAV_MISSION_TYPE_MISSION).isEmpty());
    }
    // Shown for a while, the stand-ins are not the vehicle's flight.
    QVERIFY2(farthest > 250, qPrintable(QString::number(farthest)));
    QVERIFY2(farthestPoint(vehicle, north(0)) < 60, qPrintable(QString::number(farthestPoint(vehicle, north(0)))));
    QVERIFY2(vehicle->flightDistance()->rawValue().toDouble() < 60, qPrintable(vehicle->flightDistance()->rawValue().toString()));
    real.fake.stopTelemetry();
}

// The vehicle's sender falls silent twice: the first time a second sender is followed
// (told as a relay that moved is), and called another aircraft when the vehicle speaks
// again (told); the second time it is followed again, told as the refusal was, not as a
// relay's move.
void VehicleSenderRoadsTest::calledAnotherAircraftFollowedAgain()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft& real = station.real;

    OtherAircraft other(station, 0.3, true);
    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    QVERIFY(standInFollowed(other, vehicle, link));
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from")), 1);
    QCOMPARE(f.host.appMessages.count(), 0);

    const int reads = parameterReads(real.fake, "EKF2_GPS_CTRL");
    real.fake.setMuted(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 5000);
    QVERIFY2(f.host.appMessages.last().contains(QStringLiteral("is another aircraft")), qPrintable(f.host.appMessages.last()));
    // The parameter the station reads again on the vehicle's return is answered before it
    // falls silent again (else its failure is told too, rightly).
    QTRY_VERIFY_WITH_TIMEOUT(parameterReads(real.fake, "EKF2_GPS_CTRL") > reads, 5000);

    real.fake.setMuted(true);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), other.port, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.host.appMessages.count() >= 2, 5000);
    QVERIFY2(f.host.appMessages.count() == 2, qPrintable(f.host.appMessages.join(QLatin1Char('\n'))));
    const QString again = f.host.appMessages.last();
    QVERIFY2(again.contains(QStringLiteral("another aircraft with the same system id")) && again.contains(QStringLiteral("is taken as vehicle 1 while"))
                 && again.contains(senderText(station.realPort)) && again.contains(senderText(other.port)),
             qPrintable(again));
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from")), 1);
    real.fake.stopTelemetry();
    other.aircraft.fake.stopTelemetry();
}

// A stand-in followed 300 m away reports from 75 km away: not believed; the follow ends,
// communication lost is shown at once and the operator is told; what is addressed to the
// vehicle no longer goes to it.
void VehicleSenderRoadsTest::standInReportsFromFarAway()
{
    Station station;
    station.f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft& real = station.real;
    // The farthest from home the station showed the vehicle, every position it took.
    FarthestShown shown(vehicle, north(0));
    const double& farthest = shown.farthest;

    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    OtherAircraft other(station, 0.3, true);
    QVERIFY(standInFollowed(other, vehicle, link));
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);

    QElapsedTimer jumped;
    other.aircraft.fake.setTelemetryPosition(latNorth(75), kLonE7);
    jumped.start();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    // Told with the next report, not after the silence bound.
    QVERIFY2(jumped.elapsed() < qint64(kSilenceMsecs), qPrintable(QString::number(jumped.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 5000);
    const QString told = f.host.appMessages.first();
    // Weighed from where the vehicle's own sender last had it (not the stand-in's last report).
    const QString far = QStringLiteral("reports a position %1 km").arg(north(75).distanceTo(north(0)) / 1000.0, 0, 'f', 1);
    QVERIFY2(told.contains(far) && told.contains(QStringLiteral("another aircraft")) && told.contains(senderText(other.port)),
             qPrintable(told));
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);

    // It goes on: nothing of it is taken, nor is anything for the vehicle sent to it.
    const int sent = other.aircraft.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(other.aircraft.fake.telemetrySent() > sent + 40, 10000);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 10000);
    QVERIFY(results[0][4].toBool());        // unanswered: the vehicle is out of reach
    QVERIFY(real.fake.commandCount(kServoCommand) > 0);
    QCOMPARE(other.aircraft.fake.commandCount(kServoCommand), 0);
    QVERIFY2(farthest < 1000, qPrintable(QString::number(farthest)));
    QVERIFY(vehicle->connectionLost());
    QCOMPARE(f.host.appMessages.count(), 1);

    real.fake.setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 50, 5000);
    real.fake.stopTelemetry();
    other.aircraft.fake.stopTelemetry();
}

// In flight the vehicle is silent; a sender 200 m north is followed and stops, one 300 m
// north is followed and then reports a position 75 km away. The station shows again what
// it had before that one, the first stand-in's last position: shown, but no step of the
// vehicle's flight. When the vehicle speaks again its track and flight distance hold only
// its own positions.
void VehicleSenderRoadsTest::secondStandInReportsFromFarAway()
{
    // The vehicle's trail, and with it its flight distance, is kept.
    AppSettings settings;
    settings.showBreadCrumbs()->setRawValue(true);
    Station station;
    station.f.host.appSettingsValue = &settings;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft& real = station.real;

    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    OtherAircraft first(station, 0.2, true);
    QVERIFY(standInFollowed(first, vehicle, link));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.2)) < 50, 5000);
    first.aircraft.fake.stopTelemetry();
    OtherAircraft second(station, 0.3, true);
    QVERIFY(standInFollowed(second, vehicle, link));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.3)) < 50, 5000);

    second.aircraft.fake.setTelemetryPosition(latNorth(75), kLonE7);
    QTRY_VERIFY_WITH_TIMEOUT(!f.host.appMessages.filter(QStringLiteral("reports a position")).isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.2)) < 50, 5000);
    QVERIFY2(vehicle->flightDistance()->rawValue().toDouble() < 60, qPrintable(vehicle->flightDistance()->rawValue().toString()));

    real.fake.setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 50, 5000);
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20, 10000);
    QVERIFY2(farthestPoint(vehicle, north(0)) < 60, qPrintable(QString::number(farthestPoint(vehicle, north(0)))));
    QVERIFY2(vehicle->flightDistance()->rawValue().toDouble() < 60, qPrintable(vehicle->flightDistance()->rawValue().toString()));
    real.fake.stopTelemetry();
    second.aircraft.fake.stopTelemetry();
}

void VehicleSenderRoadsTest::copiesOnAnotherPort_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("copyFirst");
    QTest::newRow("armed, each copy just before the vehicle's own") << true << true;
    QTest::newRow("disarmed, each copy just before the vehicle's own") << false << true;
    QTest::newRow("armed, each copy just after the vehicle's own") << true << false;
}

// Another port relays each of the vehicle's frames, before or after the vehicle's own
// copy of it: the later copy is dropped, neither port is refused or followed, the vehicle
// stays connected (and is not made again), its pings are answered, and what is addressed
// to it goes to both ports.
void VehicleSenderRoadsTest::copiesOnAnotherPort()
{
    QFETCH(bool, armed);
    QFETCH(bool, copyFirst);

    Station station(armed);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft& real = station.real;
    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);
    QSignalSpy removed(&f.manager, &MultiVehicleManager::vehicleRemoved);

    const int copier = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(copier >= 0);
    if (copyFirst) {
        real.fake.setFirstTransport(copier);
    }
    FakePingProbe probe(&real.fake);
    // Longer than the silence bound and the removal of a vehicle that falls silent.
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * (int(kSilenceMsecs) + 6000) / 1000, 20000);
    QCOMPARE(lost.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(f.manager.getVehicleById(1), vehicle);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);
    QVERIFY2(f.host.appMessages.isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from")), 0);
    QVERIFY(probe.answers() > 20);
    QVERIFY2(probe.worst() < 2000, qPrintable(QString::number(probe.worst())));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 50, 5000);
    QCOMPARE(vehicle->armed(), armed);

    // A command: to both ports, answered.
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 10000);
    QCOMPARE(results[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QTRY_COMPARE_WITH_TIMEOUT(commandsOf(real.fake, kServoCommand, 0), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(commandsOf(real.fake, kServoCommand, copier), 1, 5000);
    real.fake.stopTelemetry();
}

void VehicleSenderRoadsTest::armedAgainAfterAFadeAWrapLater_data()
{
    QTest::addColumn<bool>("copier");
    QTest::newRow("its radio alone") << false;
    QTest::newRow("a copier starting ahead of its radio") << true;
}

// The vehicle armed, disarmed, then unheard for a few seconds while its frames' sequence
// runs on; heard again, it arms, and its heartbeat repeats byte for byte the armed one it
// sent a whole sequence wrap before the fade, under the same number (with a port that
// starts copying each of its frames just before its own copy, as it does): that heartbeat
// is the vehicle's word, not a copy of the old one, and it is shown armed again.
void VehicleSenderRoadsTest::armedAgainAfterAFadeAWrapLater()
{
    QFETCH(bool, copier);

    Station station(true);
    QVERIFY(station.start());
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    FakeVehicle& fake = station.real.fake;
    fake.stopHeartbeats();
    fake.stopTelemetry();
    const int copierTransport = copier ? fake.addUdpTransport(station.stationPort) : -1;
    QVERIFY(!copier || copierTransport >= 0);
    QSignalSpy heartbeats(&station.f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);

    const uint8_t sequence = 40;
    auto heartbeatNumbered = [&fake](bool armed, uint8_t number) {
        fake.setArmed(armed);
        mavlink_message_t message = fake.heartbeat(armed ? kCustom | MAV_MODE_FLAG_SAFETY_ARMED : kCustom, armed ? kPosition : kStabilized);
        fake.finalize(message, 1, 1, number);
        return message;
    };
    fake.sendMessageOn(0, heartbeatNumbered(true, sequence));
    // (A heartbeat of the fake's own timer, sent before it stopped, may come in too.)
    QTRY_VERIFY_WITH_TIMEOUT(heartbeats.count() >= 1, 5000);
    fake.sendMessageOn(0, heartbeatNumbered(false, sequence + 1));
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed() && vehicle->customMode() == kStabilized, 5000);

    // The fade: longer than the silence bound, and than a copy takes on its way.
    SteadyClock::setManual(true);
    SteadyClock::advance(3000);
    SteadyClock::setManual(false);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);

    if (copier) {
        fake.setFirstTransport(copierTransport);
        fake.sendMessage(heartbeatNumbered(true, sequence));
    } else {
        fake.sendMessageOn(0, heartbeatNumbered(true, sequence));
    }
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() && vehicle->customMode() == kPosition && !vehicle->connectionLost(), 5000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);
    QCOMPARE(station.f.manager.getVehicleById(1), vehicle);
}

// The vehicle's frames leave from one port, then from another, in turn, one sequence
// over the two (each port quiet for less than the silence bound): both are its own, the
// second from its first turn on; neither is refused or followed, it stays connected, its
// pings are answered, and an upload goes through.
void VehicleSenderRoadsTest::vehicleOnTwoPortsInTurn()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft& real = station.real;
    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);

    const int second = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(second >= 0);
    real.fake.setTransportMuted(second, true);
    bool onSecond = false;
    QTimer turns;
    connect(&turns, &QTimer::timeout, this, [&]() {
        onSecond = !onSecond;
        real.fake.setTransportMuted(0, onSecond);
        real.fake.setTransportMuted(second, !onSecond);
    });
    turns.start(int(kSilenceMsecs) * 7 / 10);
    FakePingProbe probe(&real.fake);

    // Two turns there and back, and more; and the second port's frames taken as the
    // vehicle's (how many turns that takes depends on how many frames of a turn arrive).
    const quint16 secondPort = real.fake.udpLocalPort(second);
    bool secondTaken = false;
    QObject watch;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &watch, [&](LinkInterface* from, const mavlink_message_t& message) {
        if (from == link && message.sysid == 1 && UDPLink::sourcePort(link->receiveSource()) == secondPort && vehicle->heardFrom(link)) {
            secondTaken = true;
        }
    });
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 6 && secondTaken, 30000);
    const int answers = probe.answers();
    missionUploadedTo(vehicle, real);
    if (QTest::currentTestFailed()) {
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 9, 20000);
    // Answered on either port; at most a turn's pings lost to a port it had left.
    QVERIFY2(probe.answers() - answers > 3 * 5 / 2, qPrintable(QString::number(probe.answers() - answers)));
    QCOMPARE(lost.count(), 0);
    QVERIFY2(f.host.appMessages.isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
    // The second port carries on the vehicle's sequence where the first stopped: one of its
    // own from its first turn, told once; the vehicle is heard from either port.
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from %1").arg(senderText(secondPort))), 1);
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from")), 1);
    const quint16 heardFrom = UDPLink::sourcePort(vehicle->autopilotSource(link));
    QVERIFY2(heardFrom == station.realPort || heardFrom == secondPort, qPrintable(QString::number(heardFrom)));
    turns.stop();
    real.fake.stopTelemetry();
}

// The vehicle's relay restarts on a new port in flight: the vehicle's frames go on from there
// (one sequence, one clock) and it is the vehicle's own at once, told once. Then nothing
// comes for a while, and another aircraft 300 m north starts some silence bounds into it and
// is followed. The vehicle comes back from the new port: the vehicle at once, told as heard
// again from there (not as another aircraft beside the vehicle), and a command goes to it
// over the new port and is answered, none to the other.
void VehicleSenderRoadsTest::portChangeThenAFadeAndAStranger()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft& real = station.real;
    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);

    const int newPort = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(newPort >= 0);
    real.fake.setTransportMuted(newPort, true);
    const quint16 newSource = real.fake.udpLocalPort(newPort);
    // ---- the relay restarts ----
    real.fake.setTransportMuted(0, true);
    real.fake.setTransportMuted(newPort, false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), newSource, 5000);
    // Told once it has carried on past where a copy of its frames could still come.
    QTRY_COMPARE_WITH_TIMEOUT(countContaining(f.host.messages, QStringLiteral("is now heard from %1").arg(senderText(newSource))), 1, 5000);
    QCOMPARE(lost.count(), 0);
    QVERIFY(f.host.appMessages.isEmpty());

    // ---- a fade; another aircraft starts three bounds into it ----
    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    QTest::qWait(2 * int(kSilenceMsecs));
    OtherAircraft other(station, 0.3, true);
    QVERIFY(standInFollowed(other, vehicle, link));

    // ---- the vehicle back from the new port ----
    real.fake.setMuted(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), newSource, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 5000);
    const QString back = f.host.appMessages.first();
    QVERIFY2(back.contains(QStringLiteral("is heard again from %1").arg(senderText(newSource))) && back.contains(senderText(other.port)),
             qPrintable(back));
    QVERIFY(countContaining(f.host.messages, QStringLiteral("at the same time as the vehicle")) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 50, 5000);
    // To the vehicle's own senders: the new port, and the old one (quiet, and no longer
    // there to answer).
    // (The parameter read as the vehicle is heard again may be answered meanwhile.)
    servoCommandAnsweredBy(vehicle, real.fake, newPort);
    QCOMPARE(other.aircraft.fake.commandCount(kServoCommand), 0);
    for (const QString& text : qAsConst(f.host.appMessages)) {
        QVERIFY2(!text.contains(QStringLiteral("at the same time as the vehicle")), qPrintable(text));
    }
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from %1").arg(senderText(newSource))), 1);
    real.fake.stopTelemetry();
    other.aircraft.fake.stopTelemetry();
}

void VehicleSenderRoadsTest::portChangeBehindACopier_data()
{
    // Before the restart the copier gets each frame in ahead of the vehicle's radio until it
    // is one of the vehicle's own (0); or it carries this many of them behind the radio, not
    // proven: a few, or as many as prove it by its first frame that takes up the sequence
    // (every fifth frame is a heartbeat: with 21 before, that first frame is a position).
    QTest::addColumn<int>("copierBehindRadio");
    QTest::addColumn<int>("behind");        // the new port's frames behind the copier's, before the copier stops
    QTest::addColumn<bool>("firstTaken");   // the new port's first frame on its own is the vehicle's
    QTest::newRow("some twenty frames behind the copier") << 0 << AutopilotSenders::kCopyMinFrames - 4 << true;
    QTest::newRow("a dozen frames behind the copier") << 0 << 12 << true;
    QTest::newRow("as many frames behind the copier as a copy may lag") << 0 << int(AutopilotSenders::kMaxCopyLag) << true;
    QTest::newRow("three frames behind the copier") << 0 << 3 << false;
    QTest::newRow("three frames behind a copier that was a few behind the radio") << 5 << 3 << true;
    QTest::newRow("three frames behind a copier that was some twenty behind the radio") << AutopilotSenders::kCopyMinFrames - 3 << 3
                                                                                          << true;
}

// A port copies each of the vehicle's frames just before its own, until it is one of the
// vehicle's own; then the vehicle's relay restarts on a new port, each of whose frames the
// copier still gets in first (too few yet to prove the new port by its copies), and the
// copier stops. The new port's first frame on its own goes on with the sequence: after as
// many frames as a copy may lag, or more, that were all copies of the vehicle's (fewer than
// its copies need to prove it a path: a port in turn's stretch behind the copier, which with
// that first frame is longer than a copy's lag), it is the vehicle's at once
// and its position is shown; after a few, it is taken only as it goes on with its second.
// A copier that was behind the radio, not proven, takes the sequence up at the restart and
// is the vehicle's by its first or second frame; the new port behind it brings those same
// frames, so it is the vehicle's by its second, and its first frame on its own is shown.
void VehicleSenderRoadsTest::portChangeBehindACopier()
{
    QFETCH(int, copierBehindRadio);
    QFETCH(int, behind);
    QFETCH(bool, firstTaken);
    const bool copierAhead = copierBehindRadio == 0;

    StationWithTwoPorts ports;
    QVERIFY(ports.start());
    Station& station = ports.station;
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    FakeVehicle& fake = station.real.fake;
    const int copier = ports.first;
    const int newPort = ports.second;
    fake.setTransportMuted(newPort, true);
    if (copierAhead) {
        fake.setFirstTransport(copier);
    }
    const quint16 copierPort = fake.udpLocalPort(copier);
    const quint16 newSource = fake.udpLocalPort(newPort);
    // Each frame the copier gets in first; whether the vehicle took the new port's positions.
    FramesByHand frames(station, ports.booted, newSource);
    const QHash<quint16, int>& delivered = frames.delivered;
    const QList<bool>& newPortTaken = frames.taken;
    auto copiedFrame = [&]() { frames.send(copierPort); };
    auto position = [&](double km) { return frames.position(km); };
    QObject watch;

    // ---- the copier, until the vehicle is heard from it (or some frames behind the radio) ----
    bool copierTaken = false;
    const QMetaObject::Connection copierWatch =
        connect(&f.protocol, &MAVLinkProtocol::messageReceived, &watch, [&](LinkInterface* from, const mavlink_message_t& message) {
            if (from == link && message.sysid == 1 && UDPLink::sourcePort(link->receiveSource()) == copierPort) {
                copierTaken = vehicle->heardFrom(link);
            }
        });
    for (int i = 0; copierAhead && i < 4 * AutopilotSenders::kCopyMinFrames && !copierTaken; i++) {
        copiedFrame();
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    for (int i = 0; i < copierBehindRadio; i++) {
        // The radio's frame is taken before the next; the copier's copy of it, dropped, on
        // the same socket between them.
        frames.send(station.realPort);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    disconnect(copierWatch);
    QCOMPARE(copierTaken, copierAhead);
    if (!copierAhead) {
        QCOMPARE(delivered.value(copierPort), 0);
    }

    // ---- the relay restarts on a new port, behind the copier ----
    fake.setTransportMuted(0, true);
    fake.setTransportMuted(newPort, false);
    for (int i = 0; i < behind; i++) {
        copiedFrame();
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    if (copierAhead) {
        QCOMPARE(delivered.value(newSource), 0);
    }

    // ---- the copier stops: the new port goes on alone ----
    fake.setTransportMuted(copier, true);
    fake.sendMessage(position(0.05));
    QTRY_COMPARE_WITH_TIMEOUT(newPortTaken.count(), 1, 5000);
    QCOMPARE(newPortTaken[0], firstTaken);
    if (firstTaken) {
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.05)) < 5, 5000);
    }
    fake.sendMessage(position(0.1));
    QTRY_COMPARE_WITH_TIMEOUT(newPortTaken.count(), 2, 5000);
    QVERIFY(newPortTaken[1]);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.1)) < 5, 5000);
    QVERIFY2(f.host.appMessages.isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
}

// The vehicle's relay restarts on a new port just as a forwarder starts to pass its frames on
// to a second link that the vehicle has not joined (no heartbeat there yet), each frame ahead
// of the new port's. The vehicle's link brings only copies of frames that got in first where
// the vehicle does not listen: they are its frames all the same, the new port's carrying its
// sequence on, and where it flies is shown.
void VehicleSenderRoadsTest::newPortBehindAForwarderOnAnUnjoinedLink()
{
    StationWithTwoPorts ports;
    QVERIFY(ports.start());
    Station& station = ports.station;
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    FakeVehicle& fake = station.real.fake;
    fake.stopHeartbeats();
    const quint16 secondPort = freePort();
    LinkInterface* second = secondPort ? f.addUdpLink(QStringLiteral("Link2"), freePort(), false, secondPort) : nullptr;
    QVERIFY(second);
    const int forwarder = fake.addUdpTransport(secondPort);
    QVERIFY(forwarder >= 0);
    const int newPort = ports.first;
    const quint16 newSource = fake.udpLocalPort(newPort);
    int forwarded = 0;
    int brought = 0;
    QObject watch;
    connect(second, &LinkInterface::bytesReceived, &watch, [&](LinkInterface*, const QByteArray&) { forwarded++; });
    connect(link, &LinkInterface::bytesReceived, &watch, [&](LinkInterface*, const QByteArray&) { brought++; });
    FramesByHand frames(station, ports.booted, newSource);

    // ---- the relay restarts: each frame the forwarder's first, then the new port's ----
    const int steps = 8;
    for (int i = 1; i <= steps; i++) {
        const QByteArray bytes = FakeVehicle::frame(frames.position(0.02 * i));
        const int forwardedBefore = forwarded;
        const int broughtBefore = brought;
        fake.sendBytesOn(forwarder, bytes);
        QTRY_VERIFY_WITH_TIMEOUT(forwarded > forwardedBefore, 5000);
        fake.sendBytesOn(newPort, bytes);
        QTRY_VERIFY_WITH_TIMEOUT(brought > broughtBefore, 5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.02 * steps)) < 5, 5000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), newSource);
    QVERIFY(!vehicle->connectionLost());
}

void VehicleSenderRoadsTest::relayRestartsOnTwoPorts_data()
{
    QTest::addColumn<bool>("restarts");     // the vehicle's port stops as the two start
    QTest::addColumn<bool>("behindTaken");  // alone after a fade, the port behind is the vehicle
    QTest::newRow("the relay restarts on two ports, one behind the other") << true << true;
    QTest::newRow("a port behind the vehicle's own for a few frames") << false << false;
}

// The vehicle's relay restarts on two new ports at once, one of which gets each frame in just
// before the other: the same frames, one sequence going on from the old port's, so both carry
// it on and are the vehicle's own. Then a fade, a stand-in followed, and the vehicle back
// through the port that was behind, alone: the vehicle at once, its position shown, told as
// heard again from there. A port that copied a few of the vehicle's frames while the
// vehicle's own port spoke has proven nothing: the stand-in stays followed.
void VehicleSenderRoadsTest::relayRestartsOnTwoPorts()
{
    QFETCH(bool, restarts);
    QFETCH(bool, behindTaken);

    StationWithTwoPorts ports;
    QVERIFY(ports.start());
    Station& station = ports.station;
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    FakeVehicle& fake = station.real.fake;
    const int ahead = ports.first;
    const int behind = ports.second;
    fake.setTransportMuted(ahead, true);
    const quint16 firstPort = restarts ? fake.udpLocalPort(ahead) : station.realPort;
    const quint16 behindPort = fake.udpLocalPort(behind);
    // Whether the vehicle took the positions of the port behind.
    FramesByHand frames(station, ports.booted, behindPort);

    // ---- twelve frames, each on the first port and then, the same, on the port behind ----
    if (restarts) {
        fake.setTransportMuted(0, true);
        fake.setTransportMuted(ahead, false);
        fake.setFirstTransport(ahead);
    }
    for (int i = 0; i < 12 && !QTest::currentTestFailed(); i++) {
        frames.send(firstPort);
    }
    QCOMPARE(frames.delivered.value(behindPort), 0);
    // The port that got the frames in first carries on where the old one stopped, told once;
    // the one behind is a path of it.
    const QString carriesOn = QStringLiteral("is now heard from %1").arg(senderText(firstPort));
    QTRY_COMPARE_WITH_TIMEOUT(countContaining(f.host.messages, carriesOn), restarts ? 1 : 0, 5000);
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from")), restarts ? 1 : 0);

    // ---- a fade; another aircraft 300 m north is followed ----
    fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    OtherAircraft other(station, 0.3, true);
    QVERIFY(standInFollowed(other, vehicle, link));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.3)) < 20, 5000);

    // ---- the vehicle back through the port that was behind, alone ----
    fake.setTransportMuted(restarts ? ahead : 0, true);
    fake.setMuted(false);
    for (int i = 1; i <= 3; i++) {
        fake.sendMessage(frames.position(0.05));
        QTRY_COMPARE_WITH_TIMEOUT(frames.taken.count(), i, 5000);
    }
    QCOMPARE(frames.taken, QList<bool>({ behindTaken, behindTaken, behindTaken }));
    if (behindTaken) {
        QTRY_VERIFY_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)) != other.port, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.05)) < 5, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.filter(QStringLiteral("is heard again from %1").arg(senderText(behindPort))).count(), 1, 5000);
    } else {
        QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), other.port);
        QVERIFY(vehicle->coordinate().distanceTo(north(0.3)) < 20);
    }
    fake.stopHeartbeats();
    other.aircraft.fake.stopTelemetry();
}

// A fade, a stand-in followed, and the vehicle's relay on a new port heard meanwhile: too
// late to carry the sequence on, so the stand-in stays followed. Then the radio is back and
// the new port sends a copy of each of its frames, as many as prove a path; the radio stops:
// the new port is the vehicle's, its first position alone is taken and shown. Its frames of
// the fade, when nothing of the vehicle's own spoke, weigh nothing against its copies.
void VehicleSenderRoadsTest::newPortHeardBeforeTheRadioIsBack()
{
    StationWithTwoPorts ports;
    QVERIFY(ports.start());
    Station& station = ports.station;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    FakeVehicle& fake = station.real.fake;
    const int newPort = ports.first;
    fake.stopHeartbeats();
    fake.setTransportMuted(ports.second, true);
    fake.setTransportMuted(newPort, true);
    const quint16 newSource = fake.udpLocalPort(newPort);
    FramesByHand frames(station, ports.booted, newSource);

    // ---- a fade; another aircraft 300 m north is followed ----
    fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    OtherAircraft other(station, 0.3, true);
    QVERIFY(standInFollowed(other, vehicle, link));

    // ---- the new port speaks, the radio still quiet ----
    fake.setTransportMuted(0, true);
    fake.setTransportMuted(newPort, false);
    fake.setMuted(false);
    for (int i = 0; i < 40 && !QTest::currentTestFailed(); i++) {
        frames.send(newSource);
    }
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), other.port);
    QVERIFY(!frames.taken.contains(true));

    // ---- the radio back, the new port a copy behind each of its frames ----
    fake.setTransportMuted(0, false);
    fake.setFirstTransport(0);
    for (int i = 0; i < 32 && !QTest::currentTestFailed(); i++) {
        frames.send(station.realPort);
    }
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);

    // ---- the radio stops: the new port goes on alone ----
    fake.setTransportMuted(0, true);
    const int before = frames.taken.count();
    fake.sendMessage(frames.position(0.05));
    QTRY_COMPARE_WITH_TIMEOUT(frames.taken.count(), before + 1, 5000);
    QVERIFY(frames.taken.last());
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.05)) < 5, 5000);
    other.aircraft.fake.stopTelemetry();
}

// A stand-in followed 300 m north of where the vehicle was walks away in steps of 600 m
// every 250 ms, each step within the reach of the one before but not of where the vehicle
// was: weighed from where the vehicle's own sender last had it, the follow ends before long
// and the operator is told; no position the station shows lies beyond the reach of the
// vehicle's last own position, and neither a command nor a plan upload reaches it after.
void VehicleSenderRoadsTest::standInThatCreepsAway()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft& real = station.real;
    // The reach of the vehicle's last own position, as it grows: measured against every
    // position shown.
    QElapsedTimer sinceOwn;
    QStringList beyond;
    QObject watch;
    real.fake.setMuted(true);
    sinceOwn.start();
    connect(vehicle, &Vehicle::coordinateChanged, &watch, [&](const QGeoCoordinate& c) {
        const double reach = 1000.0 + 150.0 * sinceOwn.elapsed() / 1000.0;
        if (c.isValid() && c.distanceTo(north(0)) > reach) {
            beyond << QStringLiteral("%1 m").arg(qRound(c.distanceTo(north(0))));
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    OtherAircraft other(station, 0.3, true);
    QVERIFY(standInFollowed(other, vehicle, link));
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);

    double km = 0.3;
    QTimer steps;
    connect(&steps, &QTimer::timeout, &watch, [&]() {
        km += 0.6;
        other.aircraft.fake.setTelemetryPosition(latNorth(km), kLonE7);
    });
    steps.start(250);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 10000);
    steps.stop();
    QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 5000);
    QVERIFY2(f.host.appMessages.first().contains(QStringLiteral("reports a position")), qPrintable(f.host.appMessages.first()));
    QVERIFY2(beyond.isEmpty(), qPrintable(beyond.join(QLatin1Char(' '))));
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);
    // It walks on: nothing of it is shown, nor is anything for the vehicle sent to it.
    steps.start(250);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 15000);
    QCOMPARE(other.aircraft.fake.commandCount(kServoCommand), 0);
    // Nor does a plan: its upload reaches nobody while the vehicle is silent, and fails.
    int planOffers = 0;
    connect(&other.aircraft.fake, &FakeVehicle::messageReceived, &watch, [&planOffers](int, const mavlink_message_t& message) {
        planOffers += message.msgid == MAVLINK_MSG_ID_MISSION_COUNT ? 1 : 0;
    });
    std::unique_ptr<MissionItem> plannedHome;
    QList<MissionItem*> items = oneWaypointPlan(plannedHome);
    QSignalSpy uploaded(vehicle->missionManager(), &PlanManager::sendComplete);
    vehicle->missionManager()->writeMissionItems(items);
    // Every try of it waits out its answer: that takes some 40 s.
    QTRY_COMPARE_WITH_TIMEOUT(uploaded.count(), 1, 120000);
    QVERIFY(uploaded[0][0].toBool());
    QCOMPARE(planOffers, 0);
    QVERIFY(other.aircraft.peer.items(MAV_MISSION_TYPE_MISSION).isEmpty());
    QVERIFY2(beyond.isEmpty(), qPrintable(beyond.join(QLatin1Char(' '))));
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 1000, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    steps.stop();
    real.fake.stopTelemetry();
    other.aircraft.fake.stopTelemetry();
}

// The vehicle fades, and another aircraft near it is followed as its stand-in. Then a port
// starts that copies each of the stand-in's frames and gets every one in first. The
// stand-in's frames, though they come second, are its word as before: where it moves to is
// shown while it is the one followed, its heartbeats keep it so, and the copier is neither
// followed nor told of.
void VehicleSenderRoadsTest::standInBehindACopierAhead()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    station.real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    OtherAircraft other(station, 0.3, true);
    QVERIFY(standInFollowed(other, vehicle, link));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.3)) < 5, 5000);

    FakeVehicle& fake = other.aircraft.fake;
    const int copier = fake.addUdpTransport(station.stationPort);
    QVERIFY(copier >= 0);
    const quint16 copierPort = fake.udpLocalPort(copier);
    QObject watch;
    // Who the vehicle is heard from as the stand-in's next position is shown, and how many of
    // the copier's heartbeats came.
    QList<quint16> shownFrom;
    connect(vehicle, &Vehicle::coordinateChanged, &watch, [&](const QGeoCoordinate& c) {
        if (c.isValid() && c.distanceTo(north(0.35)) < 5) {
            shownFrom << UDPLink::sourcePort(vehicle->autopilotSource(link));
        }
    });
    int copierHeartbeats = 0;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &watch, [&](LinkInterface* from, const mavlink_message_t& message) {
        if (from == link && message.msgid == MAVLINK_MSG_ID_HEARTBEAT && UDPLink::sourcePort(link->receiveSource()) == copierPort) {
            copierHeartbeats++;
        }
    });
    fake.setFirstTransport(copier);
    fake.setTelemetryPosition(latNorth(0.35), kLonE7);
    QTRY_VERIFY_WITH_TIMEOUT(!shownFrom.isEmpty(), 5000);
    QCOMPARE(shownFrom.first(), other.port);
    // Heartbeats every 200 ms: those of the copier over three silence bounds.
    QTRY_VERIFY_WITH_TIMEOUT(copierHeartbeats >= int(3 * kSilenceMsecs / 200), 10000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), other.port);
    QVERIFY(!vehicle->connectionLost());
    QCOMPARE(countContaining(f.host.messages, senderText(copierPort)), 0);
    for (const QString& text : qAsConst(f.host.appMessages)) {
        QVERIFY2(!text.contains(senderText(copierPort)), qPrintable(text));
    }
    fake.stopTelemetry();
}

void VehicleSenderRoadsTest::copiersStartingInFlight_data()
{
    QTest::addColumn<int>("copiers");
    QTest::newRow("one copier, each copy just before the vehicle's own") << 1;
    QTest::newRow("two copiers, one just before the vehicle's own") << 2;
}

// Ports that copy each of the vehicle's frames start while it flies. From their first frame
// on, what is addressed to the vehicle goes to its own port: every command and every answer
// to its pings; a copier gets nothing the vehicle's own port does not also get.
void VehicleSenderRoadsTest::copiersStartingInFlight()
{
    QFETCH(int, copiers);

    Station station;
    station.f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    // The station's answers to the vehicle's pings, by the transport they reached.
    QHash<int, int> pingAnswers;
    connect(&real.fake, &FakeVehicle::messageReceived, this, [&pingAnswers](int transport, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_PING) {
            pingAnswers[transport]++;
        }
    });
    // At an autopilot's rates: heartbeats every second, some 200 messages a second.
    real.fake.startHeartbeats(1000);
    real.fake.startTelemetry(200);
    QList<int> copierTransports;
    for (int i = 0; i < copiers; i++) {
        copierTransports << real.fake.addUdpTransport(station.stationPort);
        QVERIFY(copierTransports.last() >= 0);
    }
    real.fake.setFirstTransport(copierTransports.first());
    FakePingProbe probe(&real.fake, 250);

    // Commands from the copiers' first moments on, each answered by the vehicle.
    constexpr int kCommands = 6;
    for (int i = 0; i < kCommands; i++) {
        QList<QPair<int, bool>> results;
        const QMetaObject::Connection resulted = connect(vehicle, &Vehicle::mavCommandResult, this,
                                                         [&results](int, int, MAV_CMD command, MAV_RESULT result, bool noResponse) {
                                                             if (command == kServoCommand) {
                                                                 results.append(qMakePair(int(result), noResponse));
                                                             }
                                                         });
        QVERIFY(sendServoCommand(vehicle));
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 10000);
        disconnect(resulted);
        QVERIFY2(results[0].first == int(MAV_RESULT_ACCEPTED) && !results[0].second, qPrintable(QString::number(i)));
        QTRY_COMPARE_WITH_TIMEOUT(commandsOf(real.fake, kServoCommand, 0), i + 1, 5000);
        QTest::qWait(300);
    }
    for (int copier : qAsConst(copierTransports)) {
        QVERIFY2(commandsOf(real.fake, kServoCommand, copier) <= commandsOf(real.fake, kServoCommand, 0),
                 qPrintable(QString::number(commandsOf(real.fake, kServoCommand, copier))));
        QVERIFY(pingAnswers.value(copier) <= pingAnswers.value(0));
    }
    // Pings every 250 ms over some 3 s: the vehicle's own port has the answers.
    QVERIFY2(pingAnswers.value(0) >= probe.answers() - 1 && probe.answers() > 5,
             qPrintable(QStringLiteral("%1 of %2").arg(pingAnswers.value(0)).arg(probe.answers())));
    QVERIFY2(probe.worst() < 1000, qPrintable(QString::number(probe.worst())));
    QVERIFY(!vehicle->connectionLost());
    real.fake.stopTelemetry();
}

// ---- scenarios through the vehicle ----

void VehicleSenderRoadsTest::scenarios_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 4; seed++) {
        QTest::addRow("seed %u", seed) << seed;
    }
    // More, on demand: SENDER_ROADS_SEEDS=first-last.
    const QStringList more = qEnvironmentVariable("SENDER_ROADS_SEEDS").split(QLatin1Char('-'));
    if (more.count() == 2) {
        for (quint32 seed = more[0].toUInt(); seed <= more[1].toUInt(); seed++) {
            QTest::addRow("seed %u", seed) << seed;
        }
    }
}

// A seeded string of events, each followed by a while of the world as it is: the
// vehicle's sender silent or speaking, armed or not, stand-ins near and far appearing,
// jumping and stopping, a port that copies the vehicle's frames. At each step, against
// what the fake vehicles themselves sent and got: while the vehicle's own sender speaks
// the station shows its position and armed state, and a command reaches it and no other;
// every change of the vehicle's sender is told and signalled once; no position beyond reach of the one
// believed before it is shown but the vehicle's own.
void VehicleSenderRoadsTest::scenarios()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QStringList log;
    auto event = [&log](const QString& what) { log << what; };

    Station station(random.bounded(2) == 1);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft& real = station.real;
    bool armed = station.armed;

    // Every position shown: the vehicle's own (where its fake is), or within reach of the
    // one shown before it.
    QGeoCoordinate believed = vehicle->coordinate();
    QElapsedTimer believedAt;
    believedAt.start();
    QStringList beyond;
    quint64 from = vehicle->autopilotSource(link);
    int changes = 0;
    bool removedArmed = false;
    // What watches goes before what it writes to.
    QObject watch;
    connect(vehicle, &Vehicle::coordinateChanged, &watch, [&](const QGeoCoordinate& c) {
        if (!c.isValid()) {
            return;
        }
        const bool own = c.distanceTo(north(0)) < 100;
        const double reach = 1000.0 + 150.0 * believedAt.elapsed() / 1000.0;
        if (!own && believed.isValid() && c.distanceTo(believed) > reach) {
            beyond << QStringLiteral("%1 m").arg(qRound(c.distanceTo(believed)));
        }
        believed = c;
        believedAt.restart();
    });
    // Every change of the vehicle's sender, against the notices of changes (while the
    // vehicle and its link are there).
    QPointer<Vehicle> watched(vehicle);
    QPointer<LinkInterface> watchedLink(link);
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &watch, [&, watched, watchedLink](LinkInterface*, const mavlink_message_t&) {
        if (!watched || !watchedLink) {
            return;
        }
        const quint64 now = watched->autopilotSource(watchedLink);
        if (now != from) {
            changes++;
            from = now;
        }
    });
    // Every change is signalled once, from the sender before to the one now (what plan
    // transfers and messages about the vehicle follow).
    int signalled = 0;
    quint64 signalledFrom = from;
    QStringList misSignalled;
    connect(vehicle, &Vehicle::autopilotSenderChanged, &watch, [&, watched](LinkInterface* on, quint64 previous, quint64 current) {
        signalled++;
        if (on != watchedLink || previous != signalledFrom || previous == current || !watched || current != watched->autopilotSource(on)) {
            misSignalled << QStringLiteral("%1 -> %2").arg(UDPLink::sourcePort(previous)).arg(UDPLink::sourcePort(current));
        }
        signalledFrom = current;
    });
    auto notices = [&f]() {
        int count = countContaining(f.host.messages, QStringLiteral("is now heard from"));
        for (const QString& text : f.host.appMessages) {
            count += text.contains(QStringLiteral("is taken as vehicle 1 while")) || text.contains(QStringLiteral("is heard again from"))
                             || text.contains(QStringLiteral("reports a position"))
                         ? 1
                         : 0;
        }
        return count;
    };

    // A vehicle removed for silence is one the station believed disarmed.
    connect(&f.manager, &MultiVehicleManager::vehicleRemoved, &watch, [&removedArmed](Vehicle* removed) {
        removedArmed = removedArmed || removed->armed();
    });
    std::vector<std::unique_ptr<OtherAircraft>> strangers;
    int copier = -1;
    bool muted = false;
    for (int step = 0; step < 7; step++) {
        const int pick = static_cast<int>(random.bounded(100));
        if (pick < 30) {
            muted = !muted;
            real.fake.setMuted(muted);
            event(muted ? QStringLiteral("vehicle silent") : QStringLiteral("vehicle speaks"));
        } else if (pick < 40) {
            armed = !armed;
            real.fake.setArmed(armed);
            real.fake.setHeartbeatMode(armed ? kCustom | MAV_MODE_FLAG_SAFETY_ARMED : kCustom, armed ? kPosition : kStabilized);
            event(armed ? QStringLiteral("armed") : QStringLiteral("disarmed"));
        } else if (pick < 65 && strangers.size() < 2) {
            const bool far = random.bounded(3) == 0;
            strangers.push_back(std::make_unique<OtherAircraft>(station, far ? 75.0 : 0.1 + random.bounded(5) / 10.0, random.bounded(2) == 1));
            strangers.back()->aircraft.start();
            event(far ? QStringLiteral("stranger far") : QStringLiteral("stranger near"));
        } else if (pick < 80 && !strangers.empty()) {
            OtherAircraft& stranger = *strangers[random.bounded(int(strangers.size()))];
            if (random.bounded(2) == 0) {
                stranger.aircraft.fake.setTelemetryPosition(latNorth(75), kLonE7);
                event(QStringLiteral("stranger jumps"));
            } else {
                const bool stops = random.bounded(2) == 0;
                stranger.aircraft.fake.setMuted(stops);
                event(stops ? QStringLiteral("stranger stops") : QStringLiteral("stranger goes on"));
            }
        } else if (copier < 0) {
            copier = real.fake.addUdpTransport(station.stationPort);
            real.fake.setFirstTransport(random.bounded(2) == 0 ? copier : -1);
            event(QStringLiteral("copier"));
        } else {
            event(QStringLiteral("nothing"));
        }
        // The world as it is for a while: 1 to 3 silence bounds.
        const int until = real.fake.telemetrySent() + 20 * (1 + int(random.bounded(3))) * int(kSilenceMsecs) / 1000;
        QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > until, 20000);

        const QString where = QStringLiteral("seed %1: %2").arg(seed).arg(log.join(QStringLiteral(", ")));
        QVERIFY2(!removedArmed, qPrintable(where));
        if (f.manager.getVehicleById(1) != vehicle) {
            // Removed for silence, disarmed: made again is tst_VehicleSenderChange's.
            vehicle = nullptr;
            break;
        }
        QVERIFY2(beyond.isEmpty(), qPrintable(where + QStringLiteral(": shown beyond reach: ") + beyond.join(QLatin1Char(' '))));
        QStringList told = f.host.appMessages;
        for (const RecordingVehicleHost::Message& message : qAsConst(f.host.messages)) {
            told << message.text;
        }
        QVERIFY2(signalled == changes && misSignalled.isEmpty(),
                 qPrintable(where + QStringLiteral(": %1 changes, %2 signalled %3").arg(changes).arg(signalled).arg(misSignalled.join(QLatin1Char(' ')))));
        QVERIFY2(notices() == changes,
                 qPrintable(where + QStringLiteral(": %1 changes, %2 told: %3").arg(changes).arg(notices()).arg(told.join(QLatin1Char('|')))));
        if (muted) {
            continue;
        }
        // The vehicle speaks: it is shown, and what is addressed to it reaches it alone.
        QTRY_VERIFY2_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 100 && vehicle->armed() == armed
                                      && UDPLink::sourcePort(vehicle->autopilotSource(link)) == station.realPort,
                                  qPrintable(where), 2000);
        // Its results (the vehicle asks for more of its own).
        QList<QPair<int, bool>> results;
        const QMetaObject::Connection resulted = connect(vehicle, &Vehicle::mavCommandResult, this,
                                                         [&results](int, int, MAV_CMD command, MAV_RESULT result, bool noResponse) {
                                                             if (command == kServoCommand) {
                                                                 results.append(qMakePair(int(result), noResponse));
                                                             }
                                                         });
        const int before = real.fake.commandCount(kServoCommand);
        QVERIFY(sendServoCommand(vehicle));
        QTRY_VERIFY2_WITH_TIMEOUT(!results.isEmpty(), qPrintable(where), 10000);
        disconnect(resulted);
        QVERIFY2(results.count() == 1 && results[0].first == int(MAV_RESULT_ACCEPTED) && !results[0].second, qPrintable(where));
        QVERIFY2(real.fake.commandCount(kServoCommand) > before, qPrintable(where));
        for (const auto& stranger : strangers) {
            QVERIFY2(stranger->aircraft.fake.commandCount(kServoCommand) == 0, qPrintable(where));
        }
        if (armed) {
            QVERIFY2(farthestPoint(vehicle, north(0)) < 100, qPrintable(where + QStringLiteral(": track %1 m").arg(farthestPoint(vehicle, north(0)))));
        }
    }
    real.fake.stopTelemetry();
    for (const auto& stranger : strangers) {
        stranger->aircraft.fake.stopTelemetry();
    }
}

QTEST_GUILESS_MAIN(VehicleSenderRoadsTest)
#include "tst_VehicleSenderRoads.moc"
