#include "SenderTestSupport.h"

#include "Utility/SteadyClock.h"

#include "AppSettings.h"
#include "FactTestSupport.h"

#include <QSemaphore>
#include <QThread>

#include <memory>

// The vehicle's messages come on one UDP port of the station from a sender of its own; a
// new sender with the vehicle's system id appears on that port: the vehicle itself after
// a relay between them restarted on a new port, or another aircraft set up alike. Only a
// sender that is plausibly the vehicle (its autopilot, its type, its first position where
// the vehicle can be) is followed; the operator is told of each change and of each other
// aircraft; nothing another aircraft sends moves the vehicle, nor keeps it "connected".
class VehicleSenderChangeTest : public QObject
{
    Q_OBJECT

private slots:
    void newSenderWithTheVehiclesId_data();
    void newSenderWithTheVehiclesId();
    void lostWhileOnlyAnotherAircraftTalks();
    void answeredDuringTheSenderChange_data();
    void answeredDuringTheSenderChange();
    void formerSenderBackAfterAFollow();
    void heardAgainInAPositionTheStandInSentToo();
    void readOnTheVehiclesReturnReachesItsOwnSender();
    void vehicleMadeAgainAfterItsRemoval_data();
    void vehicleMadeAgainAfterItsRemoval();
    void notMadeAgainFromAnotherSender_data();
    void notMadeAgainFromAnotherSender();
    void madeAgainFromItsOwnSenderBeforeItsHeartbeat_data();
    void madeAgainFromItsOwnSenderBeforeItsHeartbeat();
    void madeAgainFromASenderThatMovesBeforeItsHeartbeat_data();
    void madeAgainFromASenderThatMovesBeforeItsHeartbeat();
    void ownSpeaksBeforeTheMakersHeartbeat_data();
    void ownSpeaksBeforeTheMakersHeartbeat();
    void ownHeardInACopyBeforeTheMakersHeartbeat_data();
    void ownHeardInACopyBeforeTheMakersHeartbeat();
    void madeAgainThenItsRelayOnANewPort_data();
    void madeAgainThenItsRelayOnANewPort();
    void ownFrameAlikeTheStandInsShowsTheVehicle_data();
    void ownFrameAlikeTheStandInsShowsTheVehicle();
    void refusalWithdrawnOnceTheSenderIsTheVehicle_data();
    void refusalWithdrawnOnceTheSenderIsTheVehicle();
    void vehicleMessageWithdrawnOnceItNoLongerHolds_data();
    void vehicleMessageWithdrawnOnceItNoLongerHolds();
    void parameterSilenceWithdrawnWithTheVehicle();
    void connectTimeDownloadCutByTheRemovalSaysNothing();
    void firstRequestsOfAVehicleMadeAgainGoToItsOwnSender_data();
    void firstRequestsOfAVehicleMadeAgainGoToItsOwnSender();
    void madeAgainOnALinkOfManyVehicles_data();
    void madeAgainOnALinkOfManyVehicles();
    void nothingTakenByAVehicleBeingRemoved();
};

using namespace sender_test;
using namespace same_id_test;

namespace {
// The station's port linked again once the vehicle's removal took its link, as an automatic
// UDP link is: that link, connected, or null.
LinkInterface* linkedAgain(Station& station)
{
    LinkInterface* link = nullptr;
    WAIT_UNTIL((link = link ? link : station.f.addUdpLink(QStringLiteral("shared"), station.realPort, false, station.stationPort)) != nullptr
                   && link->isConnected(),
               5000);
    return link && link->isConnected() ? link : nullptr;
}

// The vehicle falls silent, communication is lost; other, 300 m north, starts on the
// vehicle's link and is followed: its port, or 0.
quint16 standInFollowed(Station& station, Aircraft& other)
{
    station.real.fake.setMuted(true);
    WAIT_UNTIL(station.vehicle->connectionLost(), 5000);
    const int otherTransport = other.fake.addUdpTransport(station.stationPort);
    if (!station.vehicle->connectionLost() || otherTransport < 0) {
        return 0;
    }
    const quint16 otherPort = other.fake.udpLocalPort(otherTransport);
    other.start();
    WAIT_UNTIL(UDPLink::sourcePort(station.vehicle->autopilotSource(station.link)) == otherPort, 10000);
    return UDPLink::sourcePort(station.vehicle->autopilotSource(station.link)) == otherPort ? otherPort : 0;
}

// The vehicle falls silent until the station removes it; then its link is made again. The
// link, or null when the vehicle was not removed or the link did not connect.
LinkInterface* removedAndLinkedAgain(Station& station)
{
    station.real.fake.setMuted(true);
    WAIT_UNTIL(station.f.manager.vehicles()->count() == 0, 15000);
    return station.f.manager.vehicles()->count() == 0 ? linkedAgain(station) : nullptr;
}
} // namespace

void VehicleSenderChangeTest::newSenderWithTheVehiclesId_data()
{
    QTest::addColumn<bool>("vehicleGoesOn");    // the vehicle's own sender keeps sending
    QTest::addColumn<int>("type");              // of the new sender's heartbeats
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<double>("northKm");        // where the new sender's positions are
    QTest::addColumn<QString>("told");          // in the other-aircraft notice; empty: followed
    QTest::addColumn<bool>("thenSilent");       // the vehicle's own sender falls silent after the notice
    // The new sender, told as another aircraft, is followed while the vehicle's own sender
    // is silent (its positions lie where the vehicle can be), told as the refusal was.
    QTest::addColumn<bool>("standIn");
    // The vehicle flies on while its relay restarts and sends from a new port.
    QTest::newRow("the same aircraft after a relay restart on a new port")
        << false << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << 0.4 << QString() << false << false;
    QTest::newRow("a stranger far away after silence")
        << false << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << 75.0 << "75.0 km away" << false << false;
    QTest::newRow("another vehicle type after silence")
        << false << int(MAV_TYPE_FIXED_WING) << int(MAV_AUTOPILOT_PX4) << 0.0 << "of another vehicle type (Fixed wing aircraft)" << false
        << false;
    QTest::newRow("another autopilot after silence")
        << false << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 0.0 << "with another autopilot (ArduPilot)" << false
        << false;
    // Two senders with the vehicle's id at once, wherever the second one is: told once.
    const QString beside = QStringLiteral("at the same time as the vehicle");
    QTest::newRow("a stranger beside the live vehicle")
        << true << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << 75.0 << beside << false << false;
    QTest::newRow("a second sender 200 m beside the live vehicle")
        << true << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << 0.2 << beside << false << false;
    QTest::newRow("a second sender 200 m beside the vehicle, which then falls silent")
        << true << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << 0.2 << beside << true << true;
    QTest::newRow("a stranger far away beside the vehicle, which then falls silent")
        << true << int(MAV_TYPE_QUADROTOR) << int(MAV_AUTOPILOT_PX4) << 75.0 << beside << true << false;
}

void VehicleSenderChangeTest::newSenderWithTheVehiclesId()
{
    QFETCH(bool, vehicleGoesOn);
    QFETCH(int, type);
    QFETCH(int, autopilot);
    QFETCH(double, northKm);
    QFETCH(QString, told);
    QFETCH(bool, thenSilent);
    QFETCH(bool, standIn);
    const bool followed = !vehicleGoesOn && told.isEmpty();

    // ---- the vehicle, armed and flying, on the station's port ----
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    const quint16 realPort = station.realPort;
    const QString mode = vehicle->flightMode();
    double farthest = 0;
    connect(vehicle, &Vehicle::coordinateChanged, this, [&farthest](const QGeoCoordinate& c) {
        farthest = qMax(farthest, c.distanceTo(north(0)));
    });

    // ---- a new sender with the vehicle's id; the vehicle's own goes quiet, or not ----
    Aircraft other(static_cast<MAV_TYPE>(type), static_cast<MAV_AUTOPILOT>(autopilot), northKm, followed);
    const int otherTransport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(otherTransport >= 0);
    const quint16 otherPort = other.fake.udpLocalPort(otherTransport);
    if (!vehicleGoesOn) {
        real.fake.setMuted(true);
    }
    other.start();

    if (followed) {
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), otherPort, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(northKm)) < 100, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    } else if (!told.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 10000);
        const QString message = f.host.appMessages.first();
        QVERIFY2(message.contains(told) && message.contains(QStringLiteral("Vehicle 1")), qPrintable(message));
        QVERIFY2(message.contains(senderText(realPort)) && message.contains(senderText(otherPort)), qPrintable(message));
        if (thenSilent) {
            real.fake.setMuted(true);
        }
        if (standIn) {
            // Where the vehicle can be, while the vehicle is silent: followed, and told as
            // the refusal was, naming both.
            QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), otherPort, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 2, 5000);
            const QString follow = f.host.appMessages.last();
            QVERIFY2(follow.contains(QStringLiteral("another aircraft with the same system id")) && follow.contains(QStringLiteral("is taken as vehicle 1 while"))
                         && follow.contains(senderText(realPort)) && follow.contains(senderText(otherPort)),
                     qPrintable(follow));
            QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
        } else if (!vehicleGoesOn || thenSilent) {
            // Only another aircraft talks: the vehicle is lost, not "connected" on old values.
            QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
        }
    }
    // The new sender goes on: 100 more of its messages, positions among them.
    const int sent = other.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > sent + 100, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(other.fake.messageCount(MAVLINK_MSG_ID_HEARTBEAT) > 0, 5000);

    const QString changeNotice = QStringLiteral("Vehicle 1 is now heard from %1").arg(senderText(otherPort));
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from")), followed ? 1 : 0);
    QCOMPARE(countContaining(f.host.messages, changeNotice), followed ? 1 : 0);
    QCOMPARE(f.host.appMessages.count(), told.isEmpty() ? 0 : standIn ? 2 : 1);
    QCOMPARE(f.manager.vehicles()->count(), 1);
    QCOMPARE(f.manager.getVehicleById(1), vehicle);
    if (followed || standIn) {
        QVERIFY(!vehicle->connectionLost());
        QVERIFY(link->link_active(1));
    } else {
        // Nothing of the other one is the vehicle's: not its position, armed state or mode.
        QVERIFY2(farthest < (northKm < 1 ? 100 : 1000), qPrintable(QString::number(farthest)));
        QVERIFY(vehicle->armed());
        QCOMPARE(vehicle->flightMode(), mode);
        QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), realPort);
        QCOMPARE(vehicle->connectionLost(), !vehicleGoesOn || thenSilent);
        QCOMPARE(link->link_active(1), vehicleGoesOn && !thenSilent);
    }

    // ---- the vehicle back on its old port: its own again ----
    Aircraft& vehicleEnd = followed ? other : real;
    if ((!vehicleGoesOn || thenSilent) && !followed) {
        real.fake.setTelemetryPosition(latNorth(0.3), kLonE7);
        real.fake.setMuted(false);
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), realPort, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.3)) < 100, 5000);
        if (standIn) {
            // The vehicle speaks: it is the vehicle at once, told naming the sender it replaces.
            QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 3, 5000);
            const QString back = f.host.appMessages.last();
            QVERIFY2(back.contains(QStringLiteral("is heard again from %1").arg(senderText(realPort))) && back.contains(senderText(otherPort)),
                     qPrintable(back));
        }
    }

    // ---- a command and an upload, while the other sender still talks: the vehicle's ----
    servoCommandAnsweredBy(vehicle, vehicleEnd.fake);
    if (QTest::currentTestFailed()) {
        return;
    }

    missionUploadedTo(vehicle, vehicleEnd);

    real.fake.stopTelemetry();
    other.fake.stopTelemetry();
}

// The vehicle out of reach; on its port another aircraft with its id and another type (a
// plane where a quadrotor flew) talks on and on: the vehicle shows communication lost, once,
// and stays the vehicle it was.
void VehicleSenderChangeTest::lostWhileOnlyAnotherAircraftTalks()
{
    Station station;
    QVERIFY(station.start());
    Vehicle* vehicle = station.vehicle;
    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);

    Aircraft plane(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4, 0.0, false);
    QVERIFY(plane.fake.addUdpTransport(station.stationPort) >= 0);
    station.real.fake.setMuted(true);
    plane.start();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    QCOMPARE(lost.count(), 1);
    QVERIFY(!station.link->link_active(1));

    const int sent = plane.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(plane.fake.telemetrySent() > sent + 100, 10000);
    QVERIFY(vehicle->connectionLost());
    QCOMPARE(lost.count(), 1);
    QVERIFY(vehicle->armed());
    QCOMPARE(int(vehicle->vehicleType()), int(MAV_TYPE_QUADROTOR));
    QCOMPARE(station.f.manager.getVehicleById(1), vehicle);
    plane.fake.stopTelemetry();
}

void VehicleSenderChangeTest::answeredDuringTheSenderChange_data()
{
    QTest::addColumn<bool>("request");      // a message request; else a command
    QTest::addColumn<int>("tries");
    QTest::addColumn<double>("northKm");    // where the new sender's positions are
    QTest::newRow("a command, one try, the same aircraft after a relay restart") << false << 1 << 0.4;
    QTest::newRow("a command, three tries, the same aircraft after a relay restart") << false << 3 << 0.4;
    QTest::newRow("a message request, the same aircraft after a relay restart") << true << 3 << 0.4;
    QTest::newRow("a command, one try, a stranger far away") << false << 1 << 75.0;
    QTest::newRow("a command, three tries, a stranger far away") << false << 3 << 75.0;
    QTest::newRow("a message request, a stranger far away") << true << 3 << 75.0;
}

// The vehicle's sender goes quiet and a new sender with its id answers a command or a
// message request sent meanwhile, every try of it, before anything shows where the new
// sender is. Its answer is the vehicle's once its first position shows it is the
// vehicle; until then nothing is reported, not even when the tries are over; a stranger's
// answer never counts, and the request then ends unanswered.
void VehicleSenderChangeTest::answeredDuringTheSenderChange()
{
    QFETCH(bool, request);
    QFETCH(int, tries);
    QFETCH(double, northKm);
    const bool followed = northKm < 1;

    Station station;
    VehicleFixture& f = station.f;
    f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;

    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, northKm, followed);
    const int otherTransport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(otherTransport >= 0);
    const quint16 otherPort = other.fake.udpLocalPort(otherTransport);
    answerRequested(other.fake);
    int beats = 0;
    connect(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo, this, [&beats](LinkInterface*, int id, int component, int, int) {
        beats += (id == 1 && component == MAV_COMP_ID_AUTOPILOT1) ? 1 : 0;
    });

    // The relay restarts: the vehicle's sender is quiet, the new one sends heartbeats only.
    station.real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    other.fake.startHeartbeats(200);
    QTRY_VERIFY_WITH_TIMEOUT(other.fake.messageCount(MAVLINK_MSG_ID_HEARTBEAT) > 0, 5000);

    // The outcomes of what is sent here: results, whether the vehicle answered.
    QList<QPair<bool, bool>> outcomes;
    recordOutcomes(this, vehicle, f.protocol, outcomes);
    // The tries of what this test sends (the vehicle may ask for other messages).
    auto triesReceived = [&other, request]() { return servoOrRequestTries(other.fake, request); };
    QVERIFY(sendServoOrRequest(vehicle, f.protocol, request, tries));
    // Every try answered; then longer than a try waits for its answer.
    QTRY_COMPARE_WITH_TIMEOUT(triesReceived(), tries, 10000);
    const int beatsAnswered = beats;
    QTRY_VERIFY_WITH_TIMEOUT(beats >= beatsAnswered + 3, 5000);
    QCOMPARE(outcomes.count(), 0);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);

    // Its positions: the new sender is judged.
    other.fake.startTelemetry(20);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 5000);
    QCOMPARE(outcomes[0].first, followed);      // accepted, the message received
    QCOMPARE(outcomes[0].second, followed);     // answered
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), followed ? otherPort : station.realPort);
    QCOMPARE(f.host.appMessages.count(), followed ? 0 : 1);
    QCOMPARE(triesReceived(), tries);
    other.fake.stopTelemetry();
    station.real.fake.stopTelemetry();
}

namespace {

// The heights of the telemetry CSV rows written after since (local time), in order: the
// column altitudeRelative of the one file in folder.
QList<double> csvHeightsSince(const QString& folder, const QDateTime& since)
{
    QList<double> heights;
    const QStringList files = QDir(folder).entryList({ QStringLiteral("*.csv") }, QDir::Files);
    if (files.count() != 1) {
        return heights;
    }
    QFile file(QDir(folder).filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly)) {
        return heights;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty()) {
        return heights;
    }
    const int column = csvFields(lines.first()).indexOf(QStringLiteral("altitudeRelative"));
    for (int i = 1; i < lines.count() && column > 0; i++) {
        const QStringList row = csvFields(lines.at(i));
        const QDateTime stamp = QDateTime::fromString(row.value(0), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        if (row.count() > column && stamp.isValid() && stamp > since) {
            heights << row.at(column).toDouble();
        }
    }
    return heights;
}

} // namespace

// The vehicle flies on, armed; its sender goes quiet for a while, and a second sender with
// its id, 300 m north, talks from another port: the station follows it, as it would a relay
// that restarted. Then the vehicle's own sender speaks again while the second one goes on:
// the vehicle is its own again at once, the operator is told naming both, and from then on
// everything (telemetry, the CSV log, a command's answer) is the vehicle's, not the second
// sender's. The fake vehicles' own heights are the reference.
void VehicleSenderChangeTest::formerSenderBackAfterAFollow()
{
    QTemporaryDir save;
    QVERIFY(save.isValid());
    TestFactEnvironment environment;
    AppSettings settings;
    settings.savePath()->setRawValue(save.path());
    settings.saveCsvTelemetry()->setRawValue(true);
    QDir().mkpath(settings.telemetrySavePath());

    constexpr double kVehicleHeight = 76.0;
    constexpr double kOtherHeight = 120.0;
    Station station;
    station.f.host.appSettingsValue = &settings;
    station.real.fake.setTelemetryRelativeAltitude(qRound(kVehicleHeight * 1000));
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble(), kVehicleHeight, 5000);

    // ---- the vehicle's sender quiet; then a second one, 300 m north: followed ----
    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, true);
    other.fake.setTelemetryRelativeAltitude(qRound(kOtherHeight * 1000));
    const int otherTransport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(otherTransport >= 0);
    const quint16 otherPort = other.fake.udpLocalPort(otherTransport);
    other.start();
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), otherPort, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble(), kOtherHeight, 5000);
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("is now heard from %1").arg(senderText(otherPort))), 1);
    QCOMPARE(f.host.appMessages.count(), 0);

    // ---- the vehicle's own sender back, the second one going on ----
    real.fake.setMuted(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort, 5000);
    const QDateTime back = QDateTime::currentDateTime();
    QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 5000);
    const QString message = f.host.appMessages.first();
    QVERIFY2(message.contains(QStringLiteral("Vehicle 1")) && message.contains(senderText(station.realPort))
                 && message.contains(senderText(otherPort)),
             qPrintable(message));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble(), kVehicleHeight, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 100, 5000);
    QVERIFY(!vehicle->connectionLost());

    // A command: sent to the vehicle, and its answer counts.
    servoCommandAnsweredBy(vehicle, real.fake);
    if (QTest::currentTestFailed()) {
        return;
    }
    // A mission: the vehicle's, not the second sender's.
    missionUploadedTo(vehicle, real);
    if (QTest::currentTestFailed()) {
        return;
    }

    // The CSV log, from a while after the vehicle's return, reads the vehicle's height
    // while the second sender still talks.
    const QDateTime settled = back.addMSecs(2 * kSilenceMsecs);
    QTRY_VERIFY_WITH_TIMEOUT(csvHeightsSince(settings.telemetrySavePath(), settled).count() >= 3, 10000);
    QVERIFY(other.fake.telemetrySent() > 0);
    for (double height : csvHeightsSince(settings.telemetrySavePath(), settled)) {
        QCOMPARE(height, kVehicleHeight);
    }

    // The second sender stops: the vehicle talks on, connected, as it was.
    other.fake.stopTelemetry();
    const QDateTime alone = QDateTime::currentDateTime().addMSecs(2 * kSilenceMsecs);
    QTRY_VERIFY_WITH_TIMEOUT(csvHeightsSince(settings.telemetrySavePath(), alone).count() >= 2, 10000);
    for (double height : csvHeightsSince(settings.telemetrySavePath(), settled)) {
        QCOMPARE(height, kVehicleHeight);
    }
    QVERIFY(!vehicle->connectionLost());
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);
    QCOMPARE(f.host.appMessages.count(), 1);
    real.fake.stopTelemetry();
}

// The vehicle is heard again in a position report that is, byte for byte, one the stand-in
// followed in its silence sent just before (150 m north, under the same sequence number): the
// report is the vehicle's, and its position is shown, not the one from before its silence.
// (ownFrameAlikeTheStandInsShowsTheVehicle does the same with a heartbeat.)
void VehicleSenderChangeTest::heardAgainInAPositionTheStandInSentToo()
{
    TestFactEnvironment environment;
    Station station;
    QVERIFY(station.start());
    Aircraft& real = station.real;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;

    // ---- the vehicle quiet; a stand-in 300 m north followed, then both send nothing more ----
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, true);
    QVERIFY(standInFollowed(station, other));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0.3)) < 20, 5000);
    other.fake.stopTelemetry();
    real.fake.stopTelemetry();
    real.fake.setMuted(false);

    // ---- one report: from the stand-in, shown as its; then the same bytes from the vehicle ----
    mavlink_message_t m;
    mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, latNorth(0.15), kLonE7, 488500, 10000, 0, 0, 0, 0);
    other.fake.finalize(m, 1, 1, 77);
    auto toldShown = [vehicle]() { return vehicle->coordinate().distanceTo(north(0.15)) < 20; };
    other.fake.sendMessage(m);
    QTRY_VERIFY_WITH_TIMEOUT(toldShown(), 5000);
    real.fake.sendMessage(m);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort, 5000);
    QVERIFY2(toldShown(), qPrintable(QStringLiteral("shown: %1 m north").arg(qRound(vehicle->coordinate().distanceTo(north(0))))));
}

// The vehicle is heard again while a second sender with its id, followed in its silence,
// goes on: the parameter the station reads again on its return goes to the vehicle's own
// sender, not to the one followed before, even when the link's thread sends it at once
// (here: before the change's listeners have returned).
void VehicleSenderChangeTest::readOnTheVehiclesReturnReachesItsOwnSender()
{
    Station station;
    QVERIFY(station.start());
    Aircraft& real = station.real;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;

    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, true);
    const quint16 otherPort = standInFollowed(station, other);
    QVERIFY(otherPort);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);

    // Whatever the change made the station write has left before its listeners return.
    connect(vehicle, &Vehicle::autopilotSenderChanged, this, [link]() {
        QMetaObject::invokeMethod(link, []() {}, Qt::BlockingQueuedConnection);
    }, Qt::DirectConnection);
    other.fake.clearReceived();
    real.fake.clearReceived();
    real.fake.setMuted(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(parameterReads(real.fake, "EKF2_GPS_CTRL") > 0, 10000);
    QCOMPARE(parameterReads(other.fake, "EKF2_GPS_CTRL"), 0);
    real.fake.stopTelemetry();
    other.fake.stopTelemetry();
}

void VehicleSenderChangeTest::vehicleMadeAgainAfterItsRemoval_data()
{
    QTest::addColumn<bool>("fromAnotherPort");  // the next heartbeat with the id comes from another sender
    QTest::addColumn<double>("northKm");        // where that sender's positions are
    QTest::addColumn<QString>("told");          // in the notice; empty: none
    QTest::addColumn<bool>("longAfter");        // the next heartbeat comes longer after the removal than it is remembered
    QTest::addColumn<bool>("made");             // the vehicle is made again from that sender
    QTest::addColumn<int>("type");              // that sender's vehicle type and autopilot
    QTest::addColumn<int>("autopilot");
    const int quad = MAV_TYPE_QUADROTOR;
    const int px4 = MAV_AUTOPILOT_PX4;
    // Another sender is weighed from where the vehicle was last heard: beyond reach the vehicle
    // is not made from it (told), within reach it is (told: it may be another aircraft).
    QTest::newRow("another sender far away") << true << 75.0 << "is not made again from" << false << false << quad << px4;
    QTest::newRow("another sender nearby") << true << 0.2 << "before it was removed" << false << true << quad << px4;
    QTest::newRow("the same sender far away") << false << 75.0 << "75.0 km from where it was last heard" << false << true << quad << px4;
    QTest::newRow("the same sender where it was") << false << 0.2 << QString() << false << true << quad << px4;
    // However long after the removal: a sender that is none of the vehicle's own is told.
    QTest::newRow("another sender nearby, long after") << true << 0.2 << "its own sender is" << true << true << quad << px4;
    QTest::newRow("another sender far away, long after") << true << 75.0 << "is not made again from" << true << false << quad << px4;
    // Another kind of aircraft is another aircraft, however near: not made from it (told).
    QTest::newRow("another vehicle type nearby") << true << 0.2 << "of another vehicle type" << false << false
                                                 << int(MAV_TYPE_FIXED_WING) << px4;
    QTest::newRow("another autopilot nearby") << true << 0.2 << "with another autopilot" << false << false << quad
                                              << int(MAV_AUTOPILOT_ARDUPILOTMEGA);
}

// A vehicle on the ground, silent, is removed; the next heartbeat with its id makes it
// again. When that comes from another sender, or from far beyond where the vehicle can
// have gone, the operator is told, naming the senders; another sender beyond reach of
// where the vehicle was, or of another vehicle type or autopilot, makes nothing, and the
// vehicle's own sender keeps its link beside it. The vehicle's own sender, heard again, is vehicle 1
// again at once, told once.
void VehicleSenderChangeTest::vehicleMadeAgainAfterItsRemoval()
{
    QFETCH(bool, fromAnotherPort);
    QFETCH(double, northKm);
    QFETCH(QString, told);
    QFETCH(bool, longAfter);
    QFETCH(bool, made);
    QFETCH(int, type);
    QFETCH(int, autopilot);

    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    const quint16 realPort = station.realPort;
    QPointer<Vehicle> removed(station.vehicle);

    real.fake.setMuted(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager.vehicles()->count(), 0, 15000);
    // Gone, not only out of the list: it hears nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(!removed, 10000);
    QCOMPARE(f.host.appMessages.count(), 0);
    if (longAfter) {
        // The station's steady clock driven on past what it remembers of the removal.
        SteadyClock::setManual(true);
        SteadyClock::advance(2 * 60 * 1000);
        SteadyClock::setManual(false);
    }
    // Made again on the station's port, as an automatic UDP link is.
    LinkInterface* link = linkedAgain(station);
    QVERIFY(link);

    Aircraft other(static_cast<MAV_TYPE>(type), static_cast<MAV_AUTOPILOT>(autopilot), northKm, false);
    Aircraft& next = fromAnotherPort ? other : real;
    quint16 nextPort = realPort;
    if (fromAnotherPort) {
        const int transport = other.fake.addUdpTransport(station.stationPort);
        QVERIFY(transport >= 0);
        nextPort = other.fake.udpLocalPort(transport);
        other.start();
    } else {
        real.fake.setTelemetryPosition(latNorth(northKm), kLonE7);
        real.fake.setMuted(false);
    }
    if (!made) {
        // Refused, told once naming both; nothing made of it while it goes on, nor sent to it.
        QTRY_VERIFY2_WITH_TIMEOUT(f.host.appMessages.count() == 1, qPrintable(f.host.appMessages.join(QLatin1Char('|'))), 10000);
        const QString message = f.host.appMessages.first();
        QVERIFY2(message.contains(QLatin1String("is not made again from")) && message.contains(told)
                     && message.contains(senderText(nextPort)) && message.contains(senderText(realPort)),
                 qPrintable(message));
        const int sent = other.fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > sent + 40, 10000);
        QCOMPARE(f.manager.vehicles()->count(), 0);
        QCOMPARE(f.host.appMessages.count(), 1);
        QCOMPARE(other.fake.messageCount(MAVLINK_MSG_ID_COMMAND_LONG), 0);
        // The vehicle's own sender makes it again, its own; commands go to it alone.
        real.fake.setMuted(false);
        Vehicle* vehicle = f.waitForVehicle(1, 10000);
        QVERIFY(vehicle);
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), realPort, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 100, 10000);
        QCOMPARE(int(vehicle->vehicleType()), int(MAV_TYPE_QUADROTOR));
        WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 20000);
        real.fake.clearReceived();
        servoCommandAnsweredBy(vehicle, real.fake);
        QCOMPARE(other.fake.commandCount(kServoCommand), 0);
        // The other goes on beside it: the vehicle keeps its link and stays heard.
        const int otherSent = other.fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > otherSent + 40, 10000);
        QCOMPARE(f.manager.getVehicleById(1), vehicle);
        QVERIFY(vehicle->containsLink(link));
        QVERIFY(!vehicle->connectionLost());
        real.fake.stopTelemetry();
        other.fake.stopTelemetry();
        return;
    }
    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(northKm)) < 100, 10000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), nextPort);
    if (told.isEmpty()) {
        // Its next messages: still nothing told.
        const int sent = next.fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(next.fake.telemetrySent() > sent + 40, 10000);
        QCOMPARE(f.host.appMessages.count(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 10000);
        const QString message = f.host.appMessages.first();
        QVERIFY2(message.contains(told) && message.contains(QStringLiteral("Vehicle 1")) && message.contains(senderText(nextPort)),
                 qPrintable(message));
        if (fromAnotherPort) {
            QVERIFY2(message.contains(senderText(realPort)), qPrintable(message));
        }
    }

    if (fromAnotherPort) {
        // The vehicle's own sender, the one it had before its removal, talks again beside
        // the vehicle made from the other: vehicle 1 again at once, told once naming both;
        // the other is another aircraft, and nothing of it is taken.
        real.fake.setMuted(false);
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), realPort, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 2, 10000);
        const QString back = f.host.appMessages.last();
        QVERIFY2(back.contains(QStringLiteral("is heard again from %1").arg(senderText(realPort))) && back.contains(senderText(nextPort)),
                 qPrintable(back));
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 100, 5000);
        const int sent = real.fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 100, 10000);
        QCOMPARE(f.host.appMessages.count(), 2);
        QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), realPort);
        QVERIFY(vehicle->coordinate().distanceTo(north(0)) < 100);
        QCOMPARE(f.manager.getVehicleById(1), vehicle);
        // Commands and plans go to the vehicle, not to the other.
        servoCommandAnsweredBy(vehicle, real.fake);
        QCOMPARE(other.fake.commandCount(kServoCommand), 0);
        if (QTest::currentTestFailed()) {
            return;
        }
        missionUploadedTo(vehicle, real);
        QVERIFY(other.peer.items(MAV_MISSION_TYPE_MISSION).isEmpty());
    }
    real.fake.stopTelemetry();
    other.fake.stopTelemetry();
}

namespace {
// Why, after the vehicle's removal, another sender with its id is not made the vehicle.
enum class NotMadeFrom { OwnSpeaksBeforeItsHeartbeat, FarQuietThenAgain, FarAgainAfterAReturn, FarOnASecondLinkAgainAfterAReturn };
} // namespace
Q_DECLARE_METATYPE(NotMadeFrom)

void VehicleSenderChangeTest::notMadeAgainFromAnotherSender_data()
{
    QTest::addColumn<NotMadeFrom>("why");
    QTest::addColumn<double>("northKm");    // where the other sender's positions are
    QTest::addColumn<int>("type");          // the other sender's vehicle type
    const int quad = MAV_TYPE_QUADROTOR;
    QTest::newRow("nearby, while the vehicle's own sender speaks before its heartbeat comes")
        << NotMadeFrom::OwnSpeaksBeforeItsHeartbeat << 0.2 << quad;
    QTest::newRow("far away, quiet for the silence bound, then heard again") << NotMadeFrom::FarQuietThenAgain << 75.0 << quad;
    QTest::newRow("far away, still there when the vehicle, back meanwhile, is removed again")
        << NotMadeFrom::FarAgainAfterAReturn << 75.0 << quad;
    QTest::newRow("far away on a second link, still there when the vehicle, back meanwhile, is removed again")
        << NotMadeFrom::FarOnASecondLinkAgainAfterAReturn << 75.0 << quad;
    // Another kind of aircraft, however near, is refused again when it speaks after a pause.
    QTest::newRow("another vehicle type nearby, quiet for the silence bound, then heard again")
        << NotMadeFrom::FarQuietThenAgain << 0.2 << int(MAV_TYPE_FIXED_WING);
}

// A vehicle on the ground, silent, is removed. Another sender with its id, 200 m from where
// the vehicle was, is heard while the vehicle's own sender already speaks (its frames come,
// its next heartbeat not yet); or one 75 km away, refused, falls quiet and speaks again,
// still 75 km away. Neither is made the vehicle, nor gets anything meant for it; the
// vehicle's own sender makes it again, and what is meant for it goes to that sender alone.
// The one 75 km away may go on sending while the vehicle is back: when the vehicle is
// removed once more, it is refused as before, and the refusal kept since is not told twice.
// On a second link, which the vehicle back joins on its heartbeat, its refusal still holds
// while the vehicle is back: it is not withdrawn.
void VehicleSenderChangeTest::notMadeAgainFromAnotherSender()
{
    QFETCH(NotMadeFrom, why);
    QFETCH(double, northKm);
    QFETCH(int, type);

    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    const quint16 realPort = station.realPort;
    QPointer<Vehicle> removed(station.vehicle);

    real.fake.setMuted(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager.vehicles()->count(), 0, 15000);
    // Gone, not only out of the list: it hears nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(!removed, 10000);
    // On the station's port again, as an automatic UDP link is.
    LinkInterface* link = linkedAgain(station);
    QVERIFY(link);
    // The second link, as the operator adds it, made again once a removal took it.
    const bool onSecondLink = why == NotMadeFrom::FarOnASecondLinkAgainAfterAReturn;
    const quint16 secondPort = onSecondLink ? freePort() : 0;
    const quint16 secondTarget = onSecondLink ? freePort() : 0;
    QPointer<LinkInterface> second;
    auto secondLinked = [&f, &second, secondPort, secondTarget]() {
        WAIT_UNTIL((second = second ? second.data() : f.addUdpLink(QStringLiteral("Link2"), secondTarget, false, secondPort)) != nullptr
                       && second->isConnected(),
                   5000);
        return second && second->isConnected();
    };
    QVERIFY(!onSecondLink || secondLinked());
    Aircraft other(static_cast<MAV_TYPE>(type), MAV_AUTOPILOT_PX4, northKm, false);
    const int transport = other.fake.addUdpTransport(onSecondLink ? secondPort : station.stationPort);
    QVERIFY(transport >= 0);
    const quint16 otherPort = other.fake.udpLocalPort(transport);
    const QString refusalText = QStringLiteral("is not made again from %1").arg(senderText(otherPort));
    // The last time the station heard the other sender, from its own record of what came.
    QElapsedTimer otherQuiet;
    otherQuiet.start();
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&otherQuiet, otherPort](LinkInterface* from, const mavlink_message_t&) {
        if (UDPLink::sourcePort(from->receiveSource()) == otherPort) {
            otherQuiet.restart();
        }
    });

    if (why == NotMadeFrom::OwnSpeaksBeforeItsHeartbeat) {
        // Its own sender speaks again: its frames come, its heartbeats not yet.
        real.fake.stopHeartbeats();
        real.fake.setMuted(false);
        const int sent = real.fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 10, 5000);
        other.start();
    } else {
        other.start();
        QTRY_VERIFY2_WITH_TIMEOUT(f.host.appMessages.count() == 1, qPrintable(f.host.appMessages.join(QLatin1Char('\n'))), 10000);
        QVERIFY2(f.host.appMessages.first().contains(QStringLiteral("is not made again from %1").arg(senderText(otherPort))),
                 qPrintable(f.host.appMessages.first()));
        if (why == NotMadeFrom::FarQuietThenAgain) {
            other.fake.setMuted(true);
            QTRY_VERIFY_WITH_TIMEOUT(otherQuiet.elapsed() > 2 * kSilenceMsecs, 10000);
            other.fake.setMuted(false);
        }
    }
    // Many of its positions, over more than the silence bound: nothing made of it. The
    // vehicle's own sender, speaking, has made the vehicle again from its frames.
    const int sent = other.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > sent + 20 * 2 * int(kSilenceMsecs) / 1000 && otherQuiet.elapsed() < 200, 10000);
    if (why == NotMadeFrom::OwnSpeaksBeforeItsHeartbeat) {
        QCOMPARE(f.manager.vehicles()->count(), 1);
        QCOMPARE(UDPLink::sourcePort(f.manager.getVehicleById(1)->autopilotSource(link)), realPort);
    } else {
        QCOMPARE(f.manager.vehicles()->count(), 0);
    }
    QCOMPARE(other.fake.messageCount(MAVLINK_MSG_ID_COMMAND_LONG), 0);

    // ---- the vehicle's own sender makes it again ----
    real.fake.setMuted(false);
    real.fake.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), realPort, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(0)) < 100, 10000);
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 20000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    real.fake.clearReceived();
    servoCommandAnsweredBy(vehicle, real.fake);
    QCOMPARE(other.fake.messageCount(MAVLINK_MSG_ID_COMMAND_LONG), 0);
    QVERIFY(vehicle->coordinate().distanceTo(north(0)) < 100);
    if (onSecondLink) {
        // The vehicle back hears the other sender on the second link for more than the
        // silence bound: still 75 km away, it is still refused.
        const int heard = other.fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > heard + 20 * 2 * int(kSilenceMsecs) / 1000 && otherQuiet.elapsed() < 200, 10000);
        QVERIFY2(f.host.withdrawnAppMessages.filter(refusalText).isEmpty(), qPrintable(f.host.withdrawnAppMessages.join(QLatin1Char('\n'))));
        QCOMPARE(other.fake.messageCount(MAVLINK_MSG_ID_COMMAND_LONG), 0);
    }

    if (why == NotMadeFrom::FarAgainAfterAReturn || onSecondLink) {
        // ---- removed once more, the other sender still 75 km away ----
        real.fake.setMuted(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.manager.vehicles()->count(), 0, 15000);
        QVERIFY(linkedAgain(station));
        QVERIFY(!onSecondLink || secondLinked());
        const int later = other.fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > later + 20 * 2 * int(kSilenceMsecs) / 1000 && otherQuiet.elapsed() < 200, 10000);
        QCOMPARE(f.manager.vehicles()->count(), 0);
        // Refused as before, and told so once: one refusal of it on screen (the one kept
        // since, or one with the figures of now in its place).
        QStringList refusals = f.host.appMessages.filter(refusalText);
        for (const QString& withdrawn : qAsConst(f.host.withdrawnAppMessages)) {
            refusals.removeOne(withdrawn);
        }
        QVERIFY2(refusals.count() == 1, qPrintable(f.host.appMessages.join(QLatin1Char('\n'))));
        QCOMPARE(other.fake.messageCount(MAVLINK_MSG_ID_COMMAND_LONG), 0);
    }
    real.fake.stopTelemetry();
    other.fake.stopTelemetry();
}

namespace {
// A position report of fake's at km north of the vehicle's home, with its next sequence number.
mavlink_message_t positionNorth(FakeVehicle& fake, double km)
{
    mavlink_message_t m;
    mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &m, 0, latNorth(km), kLonE7, 488500, 10000, 0, 0, 0, 0);
    fake.finalize(m);
    return m;
}
} // namespace

void VehicleSenderChangeTest::madeAgainFromItsOwnSenderBeforeItsHeartbeat_data()
{
    QTest::addColumn<bool>("behindACopier");    // each of its frames comes just after a copy of it from another port
    // Before its own sender speaks, another sender nearby made the vehicle again with a
    // position report and said nothing more, and that vehicle was removed in its turn.
    QTest::addColumn<bool>("madeFromAnotherBetween");
    QTest::newRow("its own sender's frames, its heartbeats later") << false << false;
    QTest::newRow("its own sender's frames, each just after a copy from another port, its heartbeats later") << true << false;
    QTest::newRow("its own sender's frames, its heartbeats later, after a vehicle made from another sender was removed")
        << false << true;
}

// A vehicle on the ground, silent, is removed. Its own sender speaks again, its heartbeats
// not yet (they come a second apart, or were lost): the vehicle is made again from its
// frames at once, where they put it now, in the flight mode and armed state it last told;
// what is meant for it goes to that sender and is answered. Its heartbeats, once they come,
// change nothing: the same vehicle, nothing told.
void VehicleSenderChangeTest::madeAgainFromItsOwnSenderBeforeItsHeartbeat()
{
    QFETCH(bool, behindACopier);
    QFETCH(bool, madeFromAnotherBetween);

    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    const quint16 realPort = station.realPort;
    const QString mode = station.vehicle->flightMode();

    LinkInterface* link = removedAndLinkedAgain(station);
    QVERIFY(link);
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    if (madeFromAnotherBetween) {
        const int transport = other.fake.addUdpTransport(station.stationPort);
        QVERIFY(transport >= 0);
        other.fake.sendMessage(other.fake.heartbeat(kCustom, kPosition));
        other.fake.sendMessage(positionNorth(other.fake, 0.2));
        QPointer<Vehicle> between = f.waitForVehicle(1, 10000);
        QVERIFY(between);
        QTRY_VERIFY_WITH_TIMEOUT(!between, 20000);
        // What was told of that vehicle (its parameters never came) is not what is checked here.
        f.host.appMessages.clear();
        link = linkedAgain(station);
        QVERIFY(link);
    }
    if (behindACopier) {
        const int copier = real.fake.addUdpTransport(station.stationPort);
        QVERIFY(copier >= 0);
        real.fake.setFirstTransport(copier);
    }
    // Moved 300 m while it was silent: shown where its frames put it now.
    real.fake.stopHeartbeats();
    real.fake.setTelemetryPosition(latNorth(0.3), kLonE7);
    real.fake.clearReceived();
    real.fake.setMuted(false);
    Vehicle* vehicle = f.waitForVehicle(1, 5000);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(0.3)) < 50, 5000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), realPort);
    QCOMPARE(vehicle->flightMode(), mode);
    QVERIFY(!vehicle->armed());
    WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 20000);
    QVERIFY(vehicle->initialPlanRequestComplete());
    // A command reaches its own sender (the copier may be proven a path by now and have it
    // too) and is answered.
    servoCommandAnsweredBy(vehicle, real.fake, 0);

    // ---- its heartbeats come ----
    QSignalSpy removed(&f.manager, &MultiVehicleManager::vehicleRemoved);
    real.fake.startHeartbeats(200);
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 40, 10000);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(f.manager.vehicles()->count(), 1);
    QCOMPARE(f.manager.getVehicleById(1), vehicle);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), realPort);
    QCOMPARE(vehicle->flightMode(), mode);
    QVERIFY(!vehicle->connectionLost());
    QVERIFY2(f.host.appMessages.isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
    real.fake.stopTelemetry();
}

void VehicleSenderChangeTest::madeAgainFromASenderThatMovesBeforeItsHeartbeat_data()
{
    QTest::addColumn<QList<double>>("reportsKm");  // its reports after the vehicle is made, before its next heartbeat
    QTest::addColumn<bool>("followed");
    QTest::addColumn<bool>("commandFirst");       // a command is sent as soon as the vehicle is made
    QTest::newRow("its report beyond reach") << QList<double>{ 75.0 } << false << false;
    QTest::newRow("its reports beyond reach, then near again") << QList<double>{ 75.0, 0.2 } << true << false;
    QTest::newRow("its reports near") << QList<double>{ 0.2, 0.3 } << true << false;
    QTest::newRow("a command before its next heartbeat") << QList<double>{} << false << true;
}

// A vehicle on the ground, silent, is removed. Another sender with its id, 200 m from where
// the vehicle was, makes it again; before its next heartbeat it reports positions. The last
// of them decides at that heartbeat as any report of a stand-in does: beyond reach of where
// the vehicle was, it is not followed (told), nothing of it is shown and nothing meant for
// the vehicle goes to it; within reach it is followed. Until that heartbeat it is none of
// the vehicle's senders: a command sent meanwhile goes to the vehicle's own sender, not to it.
void VehicleSenderChangeTest::madeAgainFromASenderThatMovesBeforeItsHeartbeat()
{
    QFETCH(QList<double>, reportsKm);
    QFETCH(bool, followed);
    QFETCH(bool, commandFirst);

    Station station(false);
    station.f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;

    LinkInterface* link = removedAndLinkedAgain(station);
    QVERIFY(link);
    // The other sender, scripted: a heartbeat and a position 200 m north make the vehicle.
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    const int transport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(transport >= 0);
    const quint16 otherPort = other.fake.udpLocalPort(transport);
    other.fake.sendMessage(other.fake.heartbeat(kCustom, kStabilized));
    other.fake.sendMessage(positionNorth(other.fake, 0.2));
    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    if (commandFirst) {
        // The vehicle's own sender, quiet, still hears what reaches it.
        const int before = real.fake.commandCount(kServoCommand);
        QVERIFY(sendServoCommand(vehicle));
        QTRY_VERIFY_WITH_TIMEOUT(real.fake.commandCount(kServoCommand) > before || other.fake.commandCount(kServoCommand) > 0, 5000);
        QCOMPARE(other.fake.commandCount(kServoCommand), 0);
        QVERIFY(real.fake.commandCount(kServoCommand) > before);
        return;
    }
    for (double km : reportsKm) {
        other.fake.sendMessage(positionNorth(other.fake, km));
    }
    other.fake.sendMessage(other.fake.heartbeat(kCustom, kStabilized));

    if (followed) {
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), otherPort, 10000);
        other.fake.sendMessage(positionNorth(other.fake, reportsKm.last()));
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(reportsKm.last())) < 50, 5000);
        QCOMPARE(countContaining(f.host.messages, QStringLiteral("reports a position")), 0);
        servoCommandAnsweredBy(vehicle, other.fake);
        return;
    }
    // Told at its heartbeat, naming it; the vehicle is its own sender's again.
    QTRY_VERIFY2_WITH_TIMEOUT(f.host.appMessages.filter(QStringLiteral("reports a position 75.0 km")).count() == 1,
                              qPrintable(f.host.appMessages.join(QLatin1Char('\n'))), 10000);
    QVERIFY2(f.host.appMessages.filter(QStringLiteral("reports a position")).first().contains(senderText(otherPort)),
             qPrintable(f.host.appMessages.join(QLatin1Char('\n'))));
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);
    QVERIFY(!vehicle->coordinate().isValid() || vehicle->coordinate().distanceTo(north(0)) < 100);
    // What is meant for the vehicle goes to its own sender, not to the other.
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    const int before = real.fake.commandCount(kServoCommand);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1 && real.fake.commandCount(kServoCommand) > before, 10000);
    QCOMPARE(other.fake.commandCount(kServoCommand), 0);
}

void VehicleSenderChangeTest::ownSpeaksBeforeTheMakersHeartbeat_data()
{
    QTest::addColumn<bool>("makerHeartbeatAfter");   // the maker's heartbeat comes once the vehicle spoke
    // The vehicle speaks again only through a relay that was its path before the removal,
    // and that now sends to a second link of the station.
    QTest::addColumn<bool>("pathOnSecondLink");
    QTest::newRow("the maker says nothing more") << false << false;
    QTest::newRow("the maker's heartbeat after the vehicle spoke") << true << false;
    QTest::newRow("the maker says nothing more, the vehicle's path speaks on a second link") << false << true;
}

// A vehicle on the ground, silent, is removed. Another sender with its id, 200 m from where
// the vehicle was, makes it again with a position report; before its next heartbeat the
// vehicle's own sender speaks again, armed now and in another mode (or only its path, from
// the same address as before, on another of the station's links). The station shows the
// vehicle's own state at once, takes its own sender as the vehicle's, and the maker's
// heartbeat after that makes it no stand-in: what is meant for the vehicle goes to its own.
void VehicleSenderChangeTest::ownSpeaksBeforeTheMakersHeartbeat()
{
    QFETCH(bool, makerHeartbeatAfter);
    QFETCH(bool, pathOnSecondLink);

    Station station(false);
    station.f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;

    int relay = -1;
    quint16 secondPort = 0;
    LinkInterface* second = nullptr;
    if (pathOnSecondLink) {
        // A relay beside the radio, proven the vehicle's path by its copies; the operator's
        // second link, on a port of its own.
        relay = real.fake.addUdpTransport(station.stationPort);
        QVERIFY(relay >= 0);
        const quint16 relayPort = real.fake.udpLocalPort(relay);
        const auto relayIsOwn = [&station, relayPort]() {
            const QVector<AutopilotSenders::Identity> identities = station.vehicle->senderIdentities();
            return std::any_of(identities.cbegin(), identities.cend(),
                               [relayPort](const AutopilotSenders::Identity& identity) { return UDPLink::sourcePort(identity.source) == relayPort; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(relayIsOwn(), 10000);
        secondPort = freePort();
        second = secondPort ? f.addUdpLink(QStringLiteral("Link2"), freePort(), false, secondPort) : nullptr;
        QVERIFY(second);
        QTRY_VERIFY_WITH_TIMEOUT(second->isConnected(), 5000);
    }

    LinkInterface* link = removedAndLinkedAgain(station);
    QVERIFY(link);
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    const int transport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(transport >= 0);
    other.fake.sendMessage(other.fake.heartbeat(kCustom, kStabilized));
    other.fake.sendMessage(positionNorth(other.fake, 0.2));
    QPointer<Vehicle> vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);

    if (pathOnSecondLink) {
        real.fake.setTransportMuted(0, true);
        real.fake.setUdpStationPort(relay, secondPort);
    }
    real.fake.setArmed(true);
    real.fake.setHeartbeatMode(kCustom | MAV_MODE_FLAG_SAFETY_ARMED, kPosition);
    real.fake.setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle && vehicle->armed() && vehicle->customMode() == kPosition, 10000);
    if (pathOnSecondLink) {
        // Heard on the second link from the relay, the vehicle's there.
        QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(second)), real.fake.udpLocalPort(relay));
        link = second;
    }
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), pathOnSecondLink ? real.fake.udpLocalPort(relay) : station.realPort);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(0)) < 50, 5000);
    if (makerHeartbeatAfter) {
        // The maker goes on beside the vehicle: another aircraft with its id, told so.
        other.start();
        QTRY_VERIFY2_WITH_TIMEOUT(f.host.appMessages.filter(QStringLiteral("at the same time as the vehicle")).count() == 1,
                                  qPrintable(f.host.appMessages.join(QLatin1Char('\n'))), 10000);
        QVERIFY(vehicle->coordinate().distanceTo(north(0)) < 50);
    }
    // What is meant for the vehicle goes to its own sender, not to the maker.
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    const int before = real.fake.commandCount(kServoCommand);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 1 && real.fake.commandCount(kServoCommand) > before, 10000);
    QCOMPARE(other.fake.commandCount(kServoCommand), 0);
    QVERIFY(vehicle->armed());
    QCOMPARE(vehicle->customMode(), kPosition);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), pathOnSecondLink ? real.fake.udpLocalPort(relay) : station.realPort);
    QCOMPARE(countContaining(f.host.messages, QStringLiteral("taken as")), 0);
    other.fake.stopTelemetry();
}

void VehicleSenderChangeTest::ownHeardInACopyBeforeTheMakersHeartbeat_data()
{
    QTest::addColumn<bool>("byAnother");    // made again from another aircraft nearby, not from the copier
    QTest::newRow("made again from the copier") << false;
    QTest::newRow("made again from another aircraft, armed, its next heartbeat after the copy") << true;
}

// A vehicle on the ground, disarmed in stabilized mode, falls silent and is removed. A port
// that copies its frames to the operator's second link (not known as the vehicle's) brings
// its heartbeat and a position where the vehicle was: the vehicle is made again from it
// there (or from another aircraft 50 m away on that link, armed in position mode, that sends
// its heartbeat and a position). Before the maker's next heartbeat, the vehicle's own sender
// speaks again on the first link, its first frame a ping that the copier passed on just
// before: the own sender's frame comes as a copy, of a kind that went to the vehicle as it
// first came. The station shows the state the vehicle's own sender last told, not the blank
// state of a vehicle no heartbeat has reached yet; nor, once the other aircraft's heartbeat
// comes, that aircraft's: the vehicle's own has spoken, so the maker is weighed as any other
// sender.
void VehicleSenderChangeTest::ownHeardInACopyBeforeTheMakersHeartbeat()
{
    QFETCH(bool, byAnother);
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    FakeVehicle& fake = station.real.fake;
    QVERIFY(removedAndLinkedAgain(station));
    // The vehicle's frames are sent by hand from here on.
    fake.stopTelemetry();
    fake.stopHeartbeats();
    // The second link, on a port of its own, as the operator adds it in Comm Links.
    const quint16 secondPort = freePort();
    QVERIFY(secondPort);
    LinkInterface* second = f.addUdpLink(QStringLiteral("Link2"), freePort(), false, secondPort);
    QVERIFY(second);
    QTRY_VERIFY_WITH_TIMEOUT(second->isConnected(), 5000);
    const int copier = fake.addUdpTransport(secondPort);
    QVERIFY(copier >= 0);

    // ---- the copier alone, or the other aircraft: the vehicle is made again from it ----
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.05, true);
    QVERIFY(other.fake.addUdpTransport(secondPort) >= 0);
    fake.setTransportMuted(0, true);
    fake.setMuted(false);
    if (byAnother) {
        fake.setTransportMuted(copier, true);
        other.fake.sendMessage(other.fake.heartbeat(kCustom | MAV_MODE_FLAG_SAFETY_ARMED, kPosition));
        other.fake.sendMessage(positionNorth(other.fake, 0.05));
    } else {
        fake.sendMessage(fake.heartbeat(kCustom, kStabilized));
        fake.sendMessage(positionNorth(fake, 0.05));
    }
    QPointer<Vehicle> vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);

    // ---- the vehicle's ping, by the copier and then by its own sender ----
    mavlink_message_t ping;
    mavlink_msg_ping_pack_chan(1, 1, MAVLINK_COMM_0, &ping, 0, 0, 0, 0);
    fake.finalize(ping);
    bool heard = false;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&heard, &ping](LinkInterface*, const mavlink_message_t& message) {
        heard = heard || (message.msgid == MAVLINK_MSG_ID_PING && message.seq == ping.seq);
    });
    fake.setTransportMuted(copier, false);
    fake.sendMessageOn(copier, ping);
    QTRY_VERIFY_WITH_TIMEOUT(heard, 5000);
    fake.setTransportMuted(0, false);
    fake.sendMessageOn(0, ping);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle && vehicle->customMode() == kStabilized, 5000);
    QVERIFY(!vehicle->armed());
    if (!byAnother) {
        return;
    }

    // ---- the other aircraft's next heartbeat: not the vehicle's ----
    const mavlink_message_t otherHeartbeat = other.fake.heartbeat(kCustom | MAV_MODE_FLAG_SAFETY_ARMED, kPosition);
    bool otherHeard = false;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this,
            [&otherHeard, &otherHeartbeat, second](LinkInterface* link, const mavlink_message_t& message) {
                otherHeard = otherHeard || (link == second && message.msgid == MAVLINK_MSG_ID_HEARTBEAT && message.seq == otherHeartbeat.seq);
            });
    // Shown even for a moment (the vehicle's own answers to the station take it back soon).
    QSignalSpy armed(vehicle.data(), &Vehicle::armedChanged);
    other.fake.sendMessage(otherHeartbeat);
    QTRY_VERIFY_WITH_TIMEOUT(otherHeard, 5000);
    QVERIFY(vehicle);
    QCOMPARE(armed.count(), 0);
    QVERIFY2(!vehicle->armed() && vehicle->customMode() == kStabilized,
             qPrintable(QStringLiteral("armed %1, mode %2").arg(vehicle->armed()).arg(vehicle->customMode() >> 16)));
    QVERIFY(UDPLink::sourcePort(vehicle->autopilotSource(second)) != other.fake.udpLocalPort(0));
}

void VehicleSenderChangeTest::madeAgainThenItsRelayOnANewPort_data()
{
    QTest::addColumn<qint64>("clockOffsetMsecs");   // of the new port's time since boot, from the vehicle's
    QTest::addColumn<bool>("taken");                // the new port is the vehicle's from its second report
    QTest::newRow("the new port on the vehicle's clock") << qint64(0) << true;
    QTest::newRow("the new port on another autopilot's clock") << qint64(60000) << false;
}

// A vehicle on the ground, silent, is removed. Its own sender speaks again with a heartbeat
// alone (no frame telling its time since boot yet), and the vehicle is made again from it;
// then the relay before it restarts on a new port, whose reports carry the vehicle's
// sequence on. The new port is the vehicle's once its frames go on with the sequence and
// the autopilot's clock the removed vehicle last heard: its report is shown and the vehicle
// is heard from it. Reports on another autopilot's clock are not the vehicle's, however
// they are numbered.
void VehicleSenderChangeTest::madeAgainThenItsRelayOnANewPort()
{
    QFETCH(qint64, clockOffsetMsecs);
    QFETCH(bool, taken);

    // The fake vehicle's time since boot, which its frames carry.
    const qint64 booted = QDateTime::currentMSecsSinceEpoch();
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    FakeVehicle& fake = station.real.fake;

    LinkInterface* link = removedAndLinkedAgain(station);
    QVERIFY(link);
    // The vehicle's frames are sent by hand from here on, one sequence over both ports.
    fake.stopTelemetry();
    const int newPort = fake.addUdpTransport(station.stationPort);
    QVERIFY(newPort >= 0);
    fake.setTransportMuted(newPort, true);
    const quint16 newSource = fake.udpLocalPort(newPort);
    fake.setMuted(false);

    // ---- its own sender's heartbeat makes it again ----
    fake.sendMessage(fake.heartbeat(kCustom, kPosition));
    Vehicle* vehicle = f.waitForVehicle(1, 5000);
    QVERIFY(vehicle);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);

    // For each report of the new port the station delivered, whether the vehicle took it.
    QList<bool> newPortTaken;
    QObject watch;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &watch, [&](LinkInterface* from, const mavlink_message_t& message) {
        if (from == link && message.sysid == 1 && message.msgid == MAVLINK_MSG_ID_GLOBAL_POSITION_INT
            && UDPLink::sourcePort(link->receiveSource()) == newSource) {
            newPortTaken.append(vehicle->heardFrom(link));
        }
    });
    auto position = [&](double km) {
        mavlink_message_t message;
        mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &message,
                                                  uint32_t(QDateTime::currentMSecsSinceEpoch() - booted + clockOffsetMsecs),
                                                  latNorth(km), kLonE7, 488000, 20000, 0, 0, 0, 9000);
        fake.finalize(message);
        return message;
    };

    // ---- the relay restarts on a new port ----
    // Its two reports leave one after the other, as the relay passes them on: the fake
    // vehicle answers the station's requests on the port each came in on (the old one,
    // muted now), and answers dropped there between the two would put a gap in the one
    // sequence they carry.
    fake.setTransportMuted(0, true);
    fake.setTransportMuted(newPort, false);
    fake.sendMessage(position(0.05));
    fake.sendMessage(position(0.1));
    QTRY_COMPARE_WITH_TIMEOUT(newPortTaken.count(), 2, 5000);
    QCOMPARE(newPortTaken[0], false);
    QCOMPARE(newPortTaken[1], taken);
    if (taken) {
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(0.1)) < 5, 5000);
        QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), newSource);
    } else {
        // Nothing of it shown: a third report, delivered, leaves the vehicle where it was.
        fake.sendMessage(position(0.15));
        QTRY_COMPARE_WITH_TIMEOUT(newPortTaken.count(), 3, 5000);
        QVERIFY(!newPortTaken[2]);
        QVERIFY(!vehicle->coordinate().isValid() || vehicle->coordinate().distanceTo(north(0.1)) > 40);
        QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort);
    }
    QVERIFY2(f.host.appMessages.isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
}

void VehicleSenderChangeTest::ownFrameAlikeTheStandInsShowsTheVehicle_data()
{
    QTest::addColumn<bool>("removed");     // the vehicle was removed and made again from the other sender
    // The vehicle speaks again from a relay proven one of its senders before its silence,
    // whose output goes to a second link of the station now.
    QTest::addColumn<bool>("relayOnSecondLink");
    QTest::newRow("followed in its silence") << false << false;
    QTest::newRow("made again from it after a removal") << true << false;
    QTest::newRow("followed in its silence, heard again from its relay on a second link") << false << true;
}

// A vehicle on the ground, disarmed, falls silent; another sender with its id, armed and in
// position mode 200 m away, is taken as the vehicle meanwhile (followed, or the vehicle made
// again from it after a removal). The vehicle speaks again, armed and in position mode now
// too: its first frame is a heartbeat with the same bytes and sequence number as the one
// the other sender sent just before, and so reaches the station as a copy of it. It is the
// vehicle's: the station shows the state it tells, not the one the vehicle told before its
// silence, although no heartbeat of the vehicle's follows it.
void VehicleSenderChangeTest::ownFrameAlikeTheStandInsShowsTheVehicle()
{
    QFETCH(bool, removed);
    QFETCH(bool, relayOnSecondLink);

    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    int relay = -1;
    LinkInterface* second = nullptr;
    quint16 secondPort = 0;
    if (relayOnSecondLink) {
        // The second link, on a port of its own, as the operator adds it in Comm Links.
        secondPort = freePort();
        QVERIFY(secondPort);
        second = f.addUdpLink(QStringLiteral("Link2"), freePort(), false, secondPort);
        QVERIFY(second);
        // The relay copies the vehicle's frames on its link until it is proven a path.
        relay = real.fake.addUdpTransport(station.stationPort);
        QVERIFY(relay >= 0);
        const quint16 relayPort = real.fake.udpLocalPort(relay);
        const AutopilotSenders::Identity relayed{ link->getName(), UDPLink::sourceKey(0x7F000001u, relayPort) };
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->senderIdentities().contains(relayed), 10000);
    }
    if (removed) {
        link = removedAndLinkedAgain(station);
        QVERIFY(link);
    } else {
        real.fake.setMuted(true);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
    }
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, true);
    const int transport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(transport >= 0);
    const quint16 otherPort = other.fake.udpLocalPort(transport);
    other.start();
    if (removed) {
        vehicle = f.waitForVehicle(1, 10000);
        QVERIFY(vehicle);
    }
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), otherPort, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed() && vehicle->customMode() == kPosition, 5000);
    other.fake.stopTelemetry();
    other.fake.stopHeartbeats();

    // The other sender's last heartbeat, taken as it came.
    const mavlink_message_t heartbeat = other.fake.heartbeat(kCustom | MAV_MODE_FLAG_SAFETY_ARMED, kPosition);
    bool heard = false;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&heard, &heartbeat](LinkInterface*, const mavlink_message_t& message) {
        heard = heard || (message.msgid == MAVLINK_MSG_ID_HEARTBEAT && message.seq == heartbeat.seq);
    });
    other.fake.sendMessage(heartbeat);
    QTRY_VERIFY_WITH_TIMEOUT(heard, 5000);

    // The vehicle's first frame after its silence: the same bytes, from its own sender.
    real.fake.stopTelemetry();
    real.fake.stopHeartbeats();
    if (relayOnSecondLink) {
        // From the relay alone, to the second link; then a frame of another kind from it.
        real.fake.setTransportMuted(0, true);
        real.fake.setUdpStationPort(relay, secondPort);
        real.fake.setMuted(false);
        real.fake.sendMessage(heartbeat);
        mavlink_message_t attitude;
        mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_0, &attitude, 0, 0, 0, 0, 0, 0, 0);
        real.fake.finalize(attitude);
        real.fake.sendMessage(attitude);
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(second)), real.fake.udpLocalPort(relay), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)) != otherPort, 5000);
        QVERIFY(vehicle->armed());
        QCOMPARE(vehicle->customMode(), kPosition);
        return;
    }
    real.fake.setMuted(false);
    real.fake.sendMessage(heartbeat);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort, 5000);
    QVERIFY(vehicle->armed());
    QCOMPARE(vehicle->customMode(), kPosition);
}

namespace {
// How the station comes to take a sender it refused as vehicle 1.
enum class TakenBy { FollowAfterQuiet, FollowAfterTakeBack, MadeAgain };
} // namespace
Q_DECLARE_METATYPE(TakenBy)

void VehicleSenderChangeTest::refusalWithdrawnOnceTheSenderIsTheVehicle_data()
{
    QTest::addColumn<TakenBy>("takenBy");
    QTest::addColumn<QString>("refused");   // in the refusal
    QTest::newRow("refused far away, quiet, then followed nearby") << TakenBy::FollowAfterQuiet << "75.0 km away";
    QTest::newRow("followed, refused when the vehicle spoke again, followed again")
        << TakenBy::FollowAfterTakeBack << "taken as the vehicle while";
    QTest::newRow("refused far away, the vehicle made again from it where the vehicle was") << TakenBy::MadeAgain << "75.0 km away";
}

// A sender refused as another aircraft with the vehicle's id, told to the operator; later
// the station takes that very sender as vehicle 1: the refusal, which no longer holds, is
// withdrawn then, and not before.
void VehicleSenderChangeTest::refusalWithdrawnOnceTheSenderIsTheVehicle()
{
    QFETCH(TakenBy, takenBy);
    QFETCH(QString, refused);

    Station station(takenBy != TakenBy::MadeAgain);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    LinkInterface* link = station.link;

    const double firstKm = takenBy == TakenBy::FollowAfterTakeBack ? 0.3 : 75.0;
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, firstKm, takenBy != TakenBy::MadeAgain);
    const int otherTransport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(otherTransport >= 0);
    const quint16 otherPort = other.fake.udpLocalPort(otherTransport);

    // ---- the refusal of the other sender ----
    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(station.vehicle->connectionLost(), 5000);
    other.start();
    if (takenBy == TakenBy::FollowAfterTakeBack) {
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(station.vehicle->autopilotSource(link)), otherPort, 10000);
        real.fake.setMuted(false);
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(station.vehicle->autopilotSource(link)), station.realPort, 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 10000);
    const QString refusal = f.host.appMessages.first();
    QVERIFY2(refusal.contains(refused) && refusal.contains(QStringLiteral("Nothing that %1 sends").arg(senderText(otherPort))),
             qPrintable(refusal));
    // It holds while the other sender is refused.
    const int sent = other.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > sent + 40, 10000);
    QCOMPARE(f.host.withdrawnAppMessages, QStringList());

    // ---- the station takes the refused sender as vehicle 1 ----
    Vehicle* vehicle = station.vehicle;
    switch (takenBy) {
    case TakenBy::FollowAfterQuiet: {
        // Quiet for longer than the silence bound (from the last of its messages the
        // station heard), it is judged afresh: now where the vehicle can be.
        QElapsedTimer quiet;
        quiet.start();
        const QMetaObject::Connection heard =
            connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&quiet, otherPort](LinkInterface* from, const mavlink_message_t&) {
                if (UDPLink::sourcePort(from->receiveSource()) == otherPort) {
                    quiet.restart();
                }
            });
        other.fake.setMuted(true);
        QTRY_VERIFY_WITH_TIMEOUT(quiet.elapsed() > 2 * kSilenceMsecs, 10000);
        disconnect(heard);
        other.fake.setTelemetryPosition(latNorth(0.3), kLonE7);
        break;
    }
    case TakenBy::FollowAfterTakeBack:
        real.fake.setMuted(true);
        break;
    case TakenBy::MadeAgain:
        other.fake.setMuted(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.manager.vehicles()->count(), 0, 15000);
        // It comes where the vehicle was: within the reach of its last position, the
        // vehicle is made again from it.
        other.fake.setTelemetryPosition(latNorth(0.3), kLonE7);
        // On the station's port again, as an automatic UDP link is.
        link = linkedAgain(station);
        QVERIFY(link);
        break;
    }
    if (takenBy != TakenBy::FollowAfterTakeBack) {
        other.fake.setMuted(false);
    }
    if (takenBy == TakenBy::MadeAgain) {
        vehicle = f.waitForVehicle(1, 10000);
        QVERIFY(vehicle);
    }
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), otherPort, 10000);
    QCOMPARE(f.host.withdrawnAppMessages, QStringList({ refusal }));
    real.fake.stopTelemetry();
    other.fake.stopTelemetry();
}

namespace {

// A mission upload that the aircraft's mission peer refuses: the station's message of it.
QString refusedUploadMessage(Vehicle* vehicle, Aircraft& aircraft, VehicleFixture& f)
{
    aircraft.peer.faults().deniedUploadType = MAV_MISSION_TYPE_MISSION;
    std::unique_ptr<MissionItem> plannedHome;
    QList<MissionItem*> items = oneWaypointPlan(plannedHome);
    QSignalSpy uploaded(vehicle->missionManager(), &PlanManager::sendComplete);
    const int before = f.host.appMessages.count();
    vehicle->missionManager()->writeMissionItems(items);
    if (!uploaded.wait(10000) || !uploaded[0][0].toBool() || f.host.appMessages.count() != before + 1) {
        return QString();
    }
    aircraft.peer.faults().deniedUploadType = -1;
    return f.host.appMessages.last();
}

} // namespace

void VehicleSenderChangeTest::vehicleMessageWithdrawnOnceItNoLongerHolds_data()
{
    QTest::addColumn<bool>("removed");      // the vehicle is removed; else its sender is replaced
    QTest::newRow("the vehicle removed for its silence") << true;
    QTest::newRow("the vehicle heard again from its own sender after a stand-in") << false;
}

// A message about the vehicle (here its refusal of a mission) stays on screen while it
// holds; once the vehicle it was about is removed, or heard from another sender than the
// one that refused, it is withdrawn. What is told of the change itself stays.
void VehicleSenderChangeTest::vehicleMessageWithdrawnOnceItNoLongerHolds()
{
    QFETCH(bool, removed);

    Station station(!removed);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    Vehicle* vehicle = station.vehicle;
    LinkInterface* link = station.link;
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, true);

    if (!removed) {
        real.fake.setMuted(true);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 5000);
        const int transport = other.fake.addUdpTransport(station.stationPort);
        QVERIFY(transport >= 0);
        other.start();
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), other.fake.udpLocalPort(transport), 10000);
    }
    const QString refusal = refusedUploadMessage(vehicle, removed ? real : other, f);
    QVERIFY2(refusal.startsWith(QStringLiteral("Mission transfer failed")), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
    // It holds while the vehicle goes on as it is.
    const int sent = (removed ? real : other).fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT((removed ? real : other).fake.telemetrySent() > sent + 40, 10000);
    QCOMPARE(f.host.withdrawnAppMessages, QStringList());

    if (removed) {
        real.fake.setMuted(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.manager.vehicles()->count(), 0, 15000);
    } else {
        real.fake.setMuted(false);
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(f.host.appMessages.last().contains(QStringLiteral("is heard again")), 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.host.withdrawnAppMessages, QStringList({ refusal }), 5000);
    real.fake.stopTelemetry();
    other.fake.stopTelemetry();
}

// A vehicle that never gave its parameters is told of; once it is removed the notice goes
// with it, and the vehicle made again on the port, which answers, is not told of.
void VehicleSenderChangeTest::parameterSilenceWithdrawnWithTheVehicle()
{
    VehicleFixture f{ kSilenceMsecs };
    QObject::connect(&f.manager, &MultiVehicleManager::vehicleAdded, &f.manager,
                     [](Vehicle* v) { v->parameterManager()->setTimeScaleForTesting(20); });
    const quint16 stationPort = freePort();
    QVERIFY(stationPort);
    // An aircraft of the vehicle's id that sends and answers nothing of its parameters.
    FakeVehicle silent(1, 1);
    silent.answerFilesMissing(VehicleFixture::kRegistryComponentId);
    silent.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    silent.setTelemetryPosition(kLatE7, kLonE7);
    const int silentTransport = silent.addUdpTransport(0);
    QVERIFY(silentTransport >= 0);
    LinkInterface* link = f.addUdpLink(QStringLiteral("shared"), silent.udpLocalPort(silentTransport), false, stationPort);
    QVERIFY(link);
    silent.startHeartbeats(200);
    silent.startTelemetry(20);
    QVERIFY(f.waitForVehicle(1));
    const QString notice = QStringLiteral("Vehicle 1 did not respond to request for parameters");
    QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.filter(notice).count(), 1, 20000);
    const QString told = f.host.appMessages.filter(notice).value(0);
    QVERIFY(!told.isEmpty());
    QCOMPARE(f.host.withdrawnAppMessages, QStringList());

    silent.stopTelemetry();
    silent.stopHeartbeats();
    QTRY_COMPARE_WITH_TIMEOUT(f.manager.vehicles()->count(), 0, 15000);
    QCOMPARE(f.host.withdrawnAppMessages, QStringList({ told }));

    // The vehicle on the port again, answering: nothing more is said of its parameters.
    Aircraft real(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.0, false);
    const int transport = real.fake.addUdpTransport(stationPort);
    QVERIFY(transport >= 0);
    link = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((link = link ? link : f.addUdpLink(QStringLiteral("shared"), real.fake.udpLocalPort(transport), false, stationPort))
                                     != nullptr
                                 && link->isConnected(),
                             5000);
    real.start();
    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 20000);
    QCOMPARE(f.host.appMessages.filter(notice).count(), 1);
    real.fake.stopTelemetry();
}

// The vehicle falls silent while the station reads its rally points on connecting, and is
// removed: the download the station started by itself says nothing of being cut.
void VehicleSenderChangeTest::connectTimeDownloadCutByTheRemovalSaysNothing()
{
    VehicleFixture f{ kSilenceMsecs };
    QObject::connect(&f.manager, &MultiVehicleManager::vehicleAdded, &f.manager,
                     [](Vehicle* v) { v->parameterManager()->setTimeScaleForTesting(20); });
    Aircraft real(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.0, false);
    FakeVehicle::AutopilotVersion version;
    version.capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE
                           | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY;
    real.fake.setAutopilotVersion(version);
    bool cut = false;
    connect(&real.fake, &FakeVehicle::messageReceived, this, [&](int, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_MISSION_REQUEST_LIST && mavlink_msg_mission_request_list_get_mission_type(&message) == MAV_MISSION_TYPE_RALLY) {
            cut = true;
            real.fake.setMuted(true);
        }
    });
    const int transport = real.fake.addUdpTransport(0);
    QVERIFY(transport >= 0);
    QVERIFY(f.addUdpLink(QStringLiteral("shared"), real.fake.udpLocalPort(transport)));
    real.start();
    QVERIFY(f.waitForVehicle(1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(cut, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(f.manager.vehicles()->count(), 0, 15000);
    for (const QString& message : qAsConst(f.host.appMessages)) {
        QVERIFY2(!message.contains(QStringLiteral("transfer failed")) && !message.contains(QStringLiteral("removed before")), qPrintable(message));
    }
    real.fake.stopTelemetry();
}

namespace {
// Each write the station's main thread queues to link is done by the link's thread before
// the writer goes on: a frame goes to the peers the link names for its system at once,
// however soon after it the writer names others.
struct WritesAtOnce {
    explicit WritesAtOnce(LinkInterface* link)
    {
        QObject::connect(
            link, &LinkInterface::_invokeWriteBytes, &context,
            [link](const QByteArray&) {
                if (QThread::currentThread() == link->thread()) {
                    return;
                }
                // Behind the write on the link's thread's queue.
                auto written = std::make_shared<QSemaphore>();
                QMetaObject::invokeMethod(link, [written]() { written->release(); }, Qt::QueuedConnection);
                written->tryAcquire(1, 10000);
            },
            Qt::DirectConnection);
    }
    QObject context;
};

// The frames addressed to system (by their target system field) that fake received: their
// message ids and sequence numbers.
QSet<QPair<uint32_t, uint8_t>> framesAddressedTo(const FakeVehicle& fake, int system)
{
    QSet<QPair<uint32_t, uint8_t>> frames;
    for (const mavlink_message_t& message : fake.receivedMessages()) {
        const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(message.msgid);
        const auto* payload = reinterpret_cast<const uint8_t*>(_MAV_PAYLOAD(&message));
        if (entry && (entry->flags & MAV_MSG_ENTRY_FLAG_HAVE_TARGET_SYSTEM) && entry->target_system_ofs < message.len
            && payload[entry->target_system_ofs] == system) {
            frames.insert(qMakePair(message.msgid, message.seq));
        }
    }
    return frames;
}

// The requests for the autopilot's version that fake received.
int versionRequests(const FakeVehicle& fake)
{
    int count = 0;
    for (const FakeVehicle::ReceivedCommand& command : fake.receivedCommands()) {
        count += command.command == MAV_CMD_REQUEST_MESSAGE && qRound(command.param1) == int(MAVLINK_MSG_ID_AUTOPILOT_VERSION) ? 1 : 0;
    }
    return count;
}
} // namespace

void VehicleSenderChangeTest::firstRequestsOfAVehicleMadeAgainGoToItsOwnSender_data()
{
    QTest::addColumn<bool>("reportsPosition");  // the other sender reports where it is
    QTest::newRow("another sender nearby, made from at its first position") << true;
    QTest::newRow("another sender without a position, made from after the silence bound") << false;
}

// A vehicle on the ground, silent, is removed; another sender with its id makes it again,
// while the vehicle's own sender is known. What the vehicle sends as it is made (its first
// requests to the autopilot) goes to its own sender, never to the other alone: even when the
// link writes each frame at once, before the vehicle has been handed its own senders.
void VehicleSenderChangeTest::firstRequestsOfAVehicleMadeAgainGoToItsOwnSender()
{
    QFETCH(bool, reportsPosition);

    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    LinkInterface* link = removedAndLinkedAgain(station);
    QVERIFY(link);
    WritesAtOnce atOnce(link);
    real.fake.clearReceived();

    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    const int transport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(transport >= 0);
    if (reportsPosition) {
        other.start();
    } else {
        other.fake.startHeartbeats(200);
    }
    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    // Both have read all that was written before the station's next heartbeat, which goes
    // to every peer.
    const int ownHeartbeats = stationHeartbeats(real.fake);
    const int otherHeartbeats = stationHeartbeats(other.fake);
    QTRY_VERIFY_WITH_TIMEOUT(stationHeartbeats(real.fake) > ownHeartbeats && stationHeartbeats(other.fake) > otherHeartbeats, 10000);
    const QSet<QPair<uint32_t, uint8_t>> ownFrames = framesAddressedTo(real.fake, 1);
    QStringList alone;
    for (const QPair<uint32_t, uint8_t>& frame : framesAddressedTo(other.fake, 1)) {
        if (!ownFrames.contains(frame)) {
            alone << QStringLiteral("message %1 seq %2").arg(frame.first).arg(frame.second);
        }
    }
    QVERIFY2(alone.isEmpty(), qPrintable(QStringLiteral("to the other sender alone: ") + alone.join(QStringLiteral(", "))));
    // The vehicle's own sender (silent still) has its requests.
    QTRY_VERIFY_WITH_TIMEOUT(versionRequests(real.fake) > 0, 10000);
    other.fake.stopTelemetry();
    other.fake.stopHeartbeats();
}

namespace {
// Who speaks with the vehicle's id on its link once it was removed.
enum class BusyLinkSender { FarStranger, NearStranger, Own };
} // namespace
Q_DECLARE_METATYPE(BusyLinkSender)

void VehicleSenderChangeTest::madeAgainOnALinkOfManyVehicles_data()
{
    QTest::addColumn<BusyLinkSender>("sender");
    QTest::newRow("another sender 75 km away: held, not made") << BusyLinkSender::FarStranger;
    QTest::newRow("another sender 200 m away: made again from it") << BusyLinkSender::NearStranger;
    QTest::newRow("the vehicle's own sender: made again at once") << BusyLinkSender::Own;
}

// The vehicle's link carries as many further vehicles as a link makes from heartbeats
// alone; the vehicle, silent, is removed. A system heard on that link now becomes a vehicle
// only once it sends more than heartbeats, and one with the removed vehicle's id is weighed
// as on any other link: far from where the vehicle was, it is refused and told; near, it is
// made the vehicle from that sender; the vehicle's own sender makes it again at once, and
// what is meant for it goes to that sender.
void VehicleSenderChangeTest::madeAgainOnALinkOfManyVehicles()
{
    QFETCH(BusyLinkSender, sender);

    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    LinkInterface* link = station.link;
    std::vector<std::unique_ptr<FakeVehicle>> crowd;
    QVERIFY(crowdOn(f, station.stationPort, crowd));

    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(!f.manager.getVehicleById(1), 15000);
    QCOMPARE(f.manager.vehicles()->count(), MultiVehicleManager::kHeartbeatVehiclesPerLink);
    QVERIFY(f.manager.getVehicleById(2)->containsLink(link));

    if (sender == BusyLinkSender::Own) {
        real.fake.setMuted(false);
        Vehicle* vehicle = f.waitForVehicle(1, 10000);
        QVERIFY(vehicle);
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), station.realPort, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(0)) < 100, 10000);
        WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 20000);
        real.fake.clearReceived();
        servoCommandAnsweredBy(vehicle, real.fake);
        return;
    }

    const double northKm = sender == BusyLinkSender::FarStranger ? 75.0 : 0.2;
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, northKm, false);
    const int transport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(transport >= 0);
    const quint16 otherPort = other.fake.udpLocalPort(transport);
    other.start();
    if (sender == BusyLinkSender::FarStranger) {
        const QString refused = QStringLiteral("is not made again from %1").arg(senderText(otherPort));
        QTRY_VERIFY2_WITH_TIMEOUT(!f.host.appMessages.filter(refused).isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('\n'))),
                                  10000);
        // Many of its positions, over more than the silence bound: nothing made of it.
        const int sent = other.fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > sent + 20 * 2 * int(kSilenceMsecs) / 1000, 10000);
        QVERIFY(!f.manager.getVehicleById(1));
        QCOMPARE(other.fake.commandCount(kServoCommand), 0);
    } else {
        Vehicle* vehicle = f.waitForVehicle(1, 10000);
        QVERIFY(vehicle);
        QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(link)), otherPort, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(northKm)) < 100, 10000);
        const QString made = QStringLiteral("is made again from %1").arg(senderText(otherPort));
        QTRY_VERIFY2_WITH_TIMEOUT(!f.host.appMessages.filter(made).isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('\n'))), 10000);
    }
    other.fake.stopTelemetry();
    other.fake.stopHeartbeats();
}

// The vehicle, silent, is removed; in the moment between its removal and its end, another
// sender with its id, 75 km from where it was, sends its first heartbeat on a second link
// of the station (the vehicle's own goes with it). The vehicle being removed takes nothing
// of it: it does not join that link on it, nor read its parameters again from it; nothing
// meant for the vehicle reaches that sender, and the vehicle is not made again from it.
void VehicleSenderChangeTest::nothingTakenByAVehicleBeingRemoved()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    QPointer<Vehicle> removed(station.vehicle);
    const quint16 secondPort = freePort();
    QVERIFY(secondPort);
    // It names a target nobody listens on: what it learns is what it hears.
    LinkInterface* second = f.addUdpLink(QStringLiteral("Link2"), freePort(), false, secondPort);
    QVERIFY(second && second->isConnected());

    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, false);
    const int transport = other.fake.addUdpTransport(secondPort);
    QVERIFY(transport >= 0);
    const quint16 otherPort = other.fake.udpLocalPort(transport);
    // Whether the other sender's heartbeat came while the removed vehicle still was, and
    // whether that vehicle, having had it (it hears each frame before this test does),
    // joined its link or took its sender for its own there.
    bool heardWhileRemoving = false;
    bool takenWhileRemoving = false;
    bool sent = false;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this,
            [&heardWhileRemoving, &takenWhileRemoving, &sent, &removed, otherPort](LinkInterface* from, const mavlink_message_t& message) {
                if (sent && message.msgid == MAVLINK_MSG_ID_HEARTBEAT && UDPLink::sourcePort(from->receiveSource()) == otherPort
                    && !removed.isNull()) {
                    heardWhileRemoving = true;
                    takenWhileRemoving = takenWhileRemoving || removed->containsLink(from)
                                         || UDPLink::sourcePort(removed->autopilotSource(from)) == otherPort;
                }
            });
    // Sent as soon as the removal has run, well before the vehicle is gone.
    connect(&f.manager, &MultiVehicleManager::vehicleRemoved, this, [&other, &sent](Vehicle*) {
        mavlink_message_t heartbeat;
        mavlink_msg_heartbeat_pack_chan(1, 1, MAVLINK_COMM_0, &heartbeat, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, kCustom, kStabilized,
                                        MAV_STATE_STANDBY);
        other.fake.finalize(heartbeat);
        other.fake.sendMessage(heartbeat);
        sent = true;
    }, Qt::QueuedConnection);

    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(sent, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!removed, 10000);
    QVERIFY2(heardWhileRemoving, "the other sender's heartbeat came only after the removed vehicle had gone");
    QVERIFY(!takenWhileRemoving);
    // It goes on sending, its positions 75 km away, for more than the silence bound.
    other.start();
    const QString refused = QStringLiteral("is not made again from %1").arg(senderText(otherPort));
    QTRY_VERIFY2_WITH_TIMEOUT(!f.host.appMessages.filter(refused).isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('\n'))), 10000);
    const int telemetry = other.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > telemetry + 20 * 2 * int(kSilenceMsecs) / 1000, 10000);
    QVERIFY(!f.manager.getVehicleById(1));
    QCOMPARE(parameterReads(other.fake, "EKF2_GPS_CTRL"), 0);
    QVERIFY2(framesAddressedTo(other.fake, 1).isEmpty(), "a frame meant for the vehicle reached the other sender");
    other.fake.stopTelemetry();
    other.fake.stopHeartbeats();
}

QTEST_GUILESS_MAIN(VehicleSenderChangeTest)
#include "tst_VehicleSenderChange.moc"
