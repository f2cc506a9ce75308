#include "SenderTestSupport.h"

#include "FakeFtpServer.h"
#include "FakePingProbe.h"
#include "MAVLinkFTPManager.h"
#include "Utility/SteadyClock.h"

#include <QScopeGuard>

#include <initializer_list>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// One vehicle over two UDP links, as an operator configures them (a second link on a port
// of its own beside the one the vehicle came on): the first sender heard on the second link
// is no sender of the vehicle's until it is proven one. Another aircraft there is told, never
// shown while the vehicle speaks, and never given what is meant for the vehicle; the
// vehicle's copy there is one of its own senders, and carries it when the first link fades;
// a vehicle with a radio on each link whose second radio falls silent while a forwarder
// carries its frames on that link is heard on, without a stand-in, when the first link fades
// too. Against what the fake vehicles themselves sent and got.
class VehicleSendersOverLinksTest : public QObject
{
    Q_OBJECT

private slots:
    void strangerOnASecondLink();
    void vehicleCopyOnASecondLink_data();
    void vehicleCopyOnASecondLink();
    void forwarderOnTheSecondRadiosLink_data();
    void forwarderOnTheSecondRadiosLink();
    void copyOnASecondLinkBehindACopierAhead();
    void forwarderOnAnUnjoinedLinkBehindACopierAhead();
    void copierMovesToTheSecondLinkBeforeItIsProven_data();
    void copierMovesToTheSecondLinkBeforeItIsProven();
    void madeAgainOnTheSecondLinkBesideAFarAircraft();
    void madeAgainTheRadioSpeaksOnALinkRefusedForAnotherType();
    void madeAgainTheRadioSpeaksBehindACopierOnItsLink();
    void standInHeardFarOnTheSecondLink();
    void farAircraftOfTheSecondLinkThenOnTheVehiclesLink_data();
    void farAircraftOfTheSecondLinkThenOnTheVehiclesLink();
    void farAircraftOfALinkRefusedBeforeThenOnTheVehiclesLink_data();
    void farAircraftOfALinkRefusedBeforeThenOnTheVehiclesLink();
    void farReportOfASenderKnownBefore_data();
    void farReportOfASenderKnownBefore();
    void standInHeardFarOnARefusedSecondLink_data();
    void standInHeardFarOnARefusedSecondLink();
    void madeAgainCommandWaitingOnTheStandInsLink_data();
    void madeAgainCommandWaitingOnTheStandInsLink();
    void fileDownloadGoesOnWhereTheVehicleIsHeard();
    void pingOnTheSecondLinkWhileItsRadioIsQuiet_data();
    void pingOnTheSecondLinkWhileItsRadioIsQuiet();
    void commandAsTheFirstLinkTurnsQuietGoesWhereTheVehicleSpoke();
    void secondRadioBackWhileAStandInSpeaksOnTheFirstLink();
    void senderChangesGoOnWhereTheLinkLeftOff();
    void pathMovesToALinkTheVehicleNeverJoined_data();
    void pathMovesToALinkTheVehicleNeverJoined();
    void removedThenItsPathHeardOnAnotherLinkBehindAForwarder();
    void madeAgainFromAStandInItsPathSpeaksBehindAForwarderElsewhere();
    void madeAgainItsPathHeardInACopyBeforeTheMakersHeartbeat_data();
    void madeAgainItsPathHeardInACopyBeforeTheMakersHeartbeat();
    void secondRadiosCopiesCountOverARemoval();
    void madeAgainBesideASenderFarBeforeTheRemoval();
    void madeAgainBySenderLastFarOnAnotherLink();
    void senderThatMayStandInReportsFarOnARefusedLink();
    void pathsCopyAfterAStrangersFrameNumberedBeforeIt_data();
    void pathsCopyAfterAStrangersFrameNumberedBeforeIt();
    void copierShortOfProofWhenTheVehiclesLinkIsDisconnected_data();
    void copierShortOfProofWhenTheVehiclesLinkIsDisconnected();
    void copierAheadButForTheHeartbeats_data();
    void copierAheadButForTheHeartbeats();
    void framesOfACopierAheadNotWeighedYetTakenOnce_data();
    void framesOfACopierAheadNotWeighedYetTakenOnce();
    void frameFirstOnALinkNotJoinedTakenOnce_data();
    void frameFirstOnALinkNotJoinedTakenOnce();
    void madeAgainItsMakerHeardFirstOnTheVehiclesLink();
    void madeAgainNotFromASenderQuietSinceItWasHeld();
    void pathsCopiesBeforeTheFirstHeartbeat();
    void strangerWhoseHeartbeatsTheVehiclesPathsCopy();
};

using namespace sender_test;
using namespace same_id_test;

namespace {

// The commands of a kind that fake received on transport.
int commandsOn(const FakeVehicle& fake, int command, int transport)
{
    int count = 0;
    for (const FakeVehicle::ReceivedCommand& received : fake.receivedCommands()) {
        count += received.command == command && received.transport == transport ? 1 : 0;
    }
    return count;
}

// The results the vehicle gave of one command: those of the connection's own requests
// may come meanwhile.
QList<QVariantList> resultsOf(const QSignalSpy& spy, int command)
{
    QList<QVariantList> of;
    for (const QVariantList& result : spy) {
        if (result.value(2).toInt() == command) {
            of.append(result);
        }
    }
    return of;
}

// The second link, on a port of its own, as the operator adds it in Comm Links.
struct SecondLink {
    explicit SecondLink(VehicleFixture& f)
    {
        port = freePort();
        // It names a target nobody listens on: what it learns is what it hears.
        link = port ? f.addUdpLink(QStringLiteral("Link2"), freePort(), false, port) : nullptr;
    }
    quint16         port = 0;
    LinkInterface*  link = nullptr;
};

bool toldPrimaryLinkSwitch(const RecordingVehicleHost& host, const QString& linkName)
{
    return countContaining(host.messages, QStringLiteral("switching to %1").arg(linkName)) > 0;
}

// The vehicle falls silent until the station removes it; the operator adds the second link,
// where near starts, 200 m north: the vehicle is made again from it. That vehicle, or null.
Vehicle* madeAgainFromNear(Station& station, std::unique_ptr<SecondLink>& second, Aircraft& near)
{
    station.real.fake.setMuted(true);
    WAIT_UNTIL(station.f.manager.vehicles()->count() == 0, 15000);
    if (station.f.manager.vehicles()->count() != 0) {
        return nullptr;
    }
    second = std::make_unique<SecondLink>(station.f);
    if (!second->link) {
        return nullptr;
    }
    WAIT_UNTIL(second->link->isConnected(), 5000);
    if (!second->link->isConnected() || near.fake.addUdpTransport(second->port) < 0) {
        return nullptr;
    }
    near.start();
    Vehicle* vehicle = station.f.waitForVehicle(1, 10000);
    if (!vehicle) {
        return nullptr;
    }
    WAIT_UNTIL(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(0.2)) < 100, 10000);
    return vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(0.2)) < 100 ? vehicle : nullptr;
}

// The vehicle (fake) falls silent and is removed; the operator connects its link again
// ("shared"). That link, connected, or null.
LinkInterface* removedThenItsLinkBack(Station& station, FakeVehicle& fake)
{
    VehicleFixture& f = station.f;
    fake.setMuted(true);
    WAIT_UNTIL(f.manager.vehicles()->count() == 0, 15000);
    if (f.manager.vehicles()->count() != 0) {
        return nullptr;
    }
    LinkInterface* shared = f.addUdpLink(QStringLiteral("shared"), station.realPort, false, station.stationPort);
    if (!shared) {
        return nullptr;
    }
    WAIT_UNTIL(shared->isConnected(), 5000);
    return shared->isConnected() ? shared : nullptr;
}

// Whether the vehicle (id 1) counts a sender on Link2 among its own.
bool ownSenderOnLink2(VehicleFixture& f)
{
    const Vehicle* vehicle = f.manager.getVehicleById(1);
    const QVector<AutopilotSenders::Identity> identities = vehicle ? vehicle->senderIdentities() : QVector<AutopilotSenders::Identity>();
    return std::any_of(identities.cbegin(), identities.cend(),
                       [](const AutopilotSenders::Identity& identity) { return identity.linkName == QStringLiteral("Link2"); });
}

// The vehicle (fake) falls silent and is removed; the station closes both its links and the
// operator connects them again ("shared", and Link2 on second's port): whether both are.
bool removedThenBothLinksBack(Station& station, FakeVehicle& fake, const SecondLink& second, LinkInterface*& shared,
                              LinkInterface*& secondAgain)
{
    VehicleFixture& f = station.f;
    shared = removedThenItsLinkBack(station, fake);
    if (!shared) {
        return false;
    }
    secondAgain = nullptr;
    WAIT_UNTIL((secondAgain = secondAgain ? secondAgain : f.addUdpLink(QStringLiteral("Link2"), freePort(), false, second.port)) != nullptr
                   && secondAgain->isConnected(),
               5000);
    return secondAgain && secondAgain->isConnected();
}

// The vehicle (fake) falls silent and is removed; the operator connects both links again,
// the second one anew (second, on a port of its own). The vehicle's link, or null.
LinkInterface* removedThenBothLinksAnew(Station& station, FakeVehicle& fake, std::unique_ptr<SecondLink>& second)
{
    LinkInterface* shared = removedThenItsLinkBack(station, fake);
    if (!shared) {
        return nullptr;
    }
    second = std::make_unique<SecondLink>(station.f);
    if (!second->link) {
        return nullptr;
    }
    WAIT_UNTIL(second->link->isConnected(), 5000);
    return second->link->isConnected() ? shared : nullptr;
}

// As madeAgainFromNear; then the operator connects the vehicle's link again ("shared").
// That link, or null.
LinkInterface* madeAgainThenItsLinkBack(Station& station, std::unique_ptr<SecondLink>& second, Aircraft& near, QPointer<Vehicle>& vehicle)
{
    vehicle = madeAgainFromNear(station, second, near);
    return vehicle ? station.f.addUdpLink(QStringLiteral("shared"), station.realPort, false, station.stationPort) : nullptr;
}

// The vehicle falls silent; an aircraft 300 m north on the vehicle's link is followed as
// its stand-in; it stops, and far starts from the same port on the second link. Whether
// the stand-in was followed and far started.
bool standInThenItsPortFarOnTheSecondLink(Station& station, const SecondLink& second, Aircraft& far)
{
    Vehicle* vehicle = station.vehicle;
    const quint16 port = freePort();
    if (!port) {
        return false;
    }
    station.real.fake.setMuted(true);
    WAIT_UNTIL(vehicle->connectionLost(), 10000);
    auto near = std::make_unique<Aircraft>(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, true);
    if (!vehicle->connectionLost() || near->fake.addUdpTransport(station.stationPort, port) < 0) {
        return false;
    }
    near->start();
    const auto followed = [&]() {
        return UDPLink::sourcePort(vehicle->autopilotSource(station.link)) == port && vehicle->coordinate().distanceTo(north(0.3)) < 50;
    };
    WAIT_UNTIL(followed(), 15000);
    if (!followed()) {
        return false;
    }
    near.reset();
    if (far.fake.addUdpTransport(second.port, port) < 0) {
        return false;
    }
    far.start();
    return true;
}

// The stand-in goes on reporting (reports more of them): the vehicle's own position, north(0),
// is what is shown. The distance shown from it, or -1 when the stand-in did not report.
double shownFromOwnWhileStandInReports(Vehicle* vehicle, Aircraft& standIn, int reports)
{
    const int sent = standIn.fake.telemetrySent();
    WAIT_UNTIL(standIn.fake.telemetrySent() > sent + reports, 10000);
    return standIn.fake.telemetrySent() > sent + reports ? vehicle->coordinate().distanceTo(north(0)) : -1;
}

// A datagram to port on 127.0.0.1 from socketFd (a vehicle's own socket, whose address the
// station knows, that sends nothing else meanwhile).
void sendDatagramFrom(int socketFd, quint16 port, const QByteArray& datagram)
{
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(socketFd, datagram.constData(), static_cast<size_t>(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&target),
             sizeof(target));
}

// An aircraft with the vehicle's id 75 km away speaks on the second link from port: the link
// is refused for it; it sends a while, then stops.
void farRefusedOnTheSecondLinkFrom(VehicleFixture& f, const SecondLink& second, quint16 port)
{
    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    QVERIFY(far.fake.addUdpTransport(second.port, port) >= 0);
    far.start();
    QTRY_VERIFY_WITH_TIMEOUT(!f.host.appMessages.filter(QStringLiteral("link Link2 brings another aircraft with the same system id, 75.0 km away")).isEmpty(),
                             10000);
    const int sent = far.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(far.fake.telemetrySent() > sent + 10, 10000);
}

// Other's heartbeats on the vehicle's link, nothing else (three and more: it may stand in,
// but for where it was last heard from); then what is meant for the vehicle, tried tries
// times, all of them out to the vehicle's own sender, and as long again as a try waits for
// its answer, the heartbeats going on.
void heartbeatsThenSent(Station& station, Aircraft& other, bool request, int tries)
{
    int beats = 0;
    QObject* context = &station.f.manager;
    const QMetaObject::Connection counting = QObject::connect(
        &station.f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo, context, [&beats, &station](LinkInterface* link, int id, int component, int, int) {
            beats += (link == station.link && id == 1 && component == MAV_COMP_ID_AUTOPILOT1) ? 1 : 0;
        });
    const auto done = qScopeGuard([&counting]() { QObject::disconnect(counting); });
    other.fake.startHeartbeats(200);
    QTRY_VERIFY_WITH_TIMEOUT(beats >= 3, 5000);
    QVERIFY(sendServoOrRequest(station.vehicle, station.f.protocol, request, tries));
    QTRY_COMPARE_WITH_TIMEOUT(servoOrRequestTries(station.real.fake, request), tries, 10000);
    const int beatsSent = beats;
    QTRY_VERIFY_WITH_TIMEOUT(beats >= beatsSent + 3, 5000);
}

// The vehicle falls silent for four silence bounds, longer than any sender could carry its
// sequence on, and speaks again only through its transport `through` (those in `muted`, its
// own sender's among them, stay silent): it is the vehicle, heard again on the second link
// with no sender change and nothing of a stand-in told, its command answered there, its
// position its own.
void heardAgainOnlyThrough(Station& station, const SecondLink& second, std::initializer_list<int> muted, int through,
                           const QSignalSpy& senderChanges)
{
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 10000);
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 4 * int(kSilenceMsecs) / 1000, 20000);
    for (const int transport : muted) {
        real.fake.setTransportMuted(transport, true);
    }
    real.fake.setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->priorityLink(), second.link, 5000);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QCOMPARE(resultsOf(results, kServoCommand)[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(commandsOn(real.fake, kServoCommand, through) > 0);
    QCOMPARE(senderChanges.count(), 0);
    QVERIFY2(countContaining(f.host.messages, QStringLiteral("is now heard from")) == 0, qPrintable(messageTexts(f.host.messages)));
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 50, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
}

// Another aircraft with the vehicle's id speaks on the second link first: the link is refused
// for it, and the vehicle has not joined it.
void farSpeaksFirstOnTheSecondLink(Station& station, const SecondLink& second, Aircraft& far)
{
    QVERIFY(far.fake.addUdpTransport(second.port) >= 0);
    far.start();
    QTRY_VERIFY_WITH_TIMEOUT(!station.f.host.appMessages.filter(QStringLiteral("link Link2 brings another aircraft")).isEmpty(), 10000);
    QVERIFY(!station.vehicle->linkList().contains(second.link));
}

// Since `told`, the operator was told of the far aircraft at most, never of the vehicle's
// transport `heard` as another aircraft or a stand-in; the far aircraft got no command meant
// for the vehicle.
void toldOfTheFarAircraftOnly(Station& station, int told, int heard, Aircraft& far)
{
    const QStringList since = station.f.host.appMessages.mid(told);
    const QString heardText = QStringLiteral("sends there from %1").arg(senderText(station.real.fake.udpLocalPort(heard)));
    QVERIFY2(since.filter(heardText).isEmpty(), qPrintable(since.join(QLatin1Char('|'))));
    QCOMPARE(far.fake.commandCount(kServoCommand), 0);
    station.real.fake.stopTelemetry();
    far.fake.stopTelemetry();
}

// The rows of a test whose second link is refused for another aircraft with the vehicle's
// id: one beyond reach, one of another vehicle type near by.
void refusedForRows(const char* refused)
{
    QTest::addColumn<int>("otherType");
    QTest::addColumn<double>("otherNorthKm");
    QTest::addRow("%s for an aircraft 60 km away", refused) << int(MAV_TYPE_QUADROTOR) << 60.0;
    QTest::addRow("%s for another vehicle type", refused) << int(MAV_TYPE_FIXED_WING) << 0.5;
}

// The second link refused for other, an aircraft with the vehicle's id heard there first.
void secondLinkRefusedFor(VehicleFixture& f, const SecondLink& second, Aircraft& other)
{
    QVERIFY(other.fake.addUdpTransport(second.port) >= 0);
    other.start();
    QTRY_VERIFY_WITH_TIMEOUT(f.protocol.separateSystemOnLink(second.link, 1), 10000);
}

// The vehicle's armed heartbeats by hand every 200 ms: each from its own sender (transport
// 0), then the same frame from transport other.
void beatOnTwo(QTimer& heartbeats, Aircraft& real, int other)
{
    QObject::connect(&heartbeats, &QTimer::timeout, &heartbeats, [&real, other]() {
        const mavlink_message_t beat = real.fake.heartbeat(kCustom | MAV_MODE_FLAG_SAFETY_ARMED, kPosition);
        real.fake.sendMessageOn(0, beat);
        real.fake.sendMessageOn(other, beat);
    });
    heartbeats.start(200);
}

// A frame of the vehicle's autopilot that the vehicle takes once for the operator, not yet
// finalized: a status text, the console's output, or a piece of the streamed log.
mavlink_message_t frameTakenOnce(int messageId)
{
    mavlink_message_t message;
    if (messageId == MAVLINK_MSG_ID_STATUSTEXT) {
        mavlink_msg_statustext_pack_chan(1, 1, MAVLINK_COMM_0, &message, MAV_SEVERITY_INFO, "Forwarded once", 0, 0);
    } else if (messageId == MAVLINK_MSG_ID_SERIAL_CONTROL) {
        const QByteArray text = QByteArrayLiteral("ver all\n");
        uint8_t data[70] = {};
        memcpy(data, text.constData(), size_t(text.size()));
        mavlink_msg_serial_control_pack_chan(1, 1, MAVLINK_COMM_0, &message, SERIAL_CONTROL_DEV_SHELL, SERIAL_CONTROL_FLAG_REPLY, 0, 0,
                                             uint8_t(text.size()), data, 0, 0);
    } else {
        uint8_t data[249] = { 1, 2, 3 };
        mavlink_msg_logging_data_pack_chan(1, 1, MAVLINK_COMM_0, &message, 255, 0, 77, 3, 0, data);
    }
    return message;
}

// Counts in taken each frame of frameTakenOnce() the vehicle takes: the text told, the line
// the console shows, the piece the log takes.
void countTakenOnce(QObject* context, Vehicle* vehicle, int& taken)
{
    QObject::connect(vehicle, &Vehicle::textMessageReceived, context, [&taken](int, int, int, const QString& text) {
        taken += text == QStringLiteral("Forwarded once") ? 1 : 0;
    });
    QObject::connect(vehicle, &Vehicle::mavlinkSerialControl, context,
                     [&taken](uint8_t, uint8_t, uint16_t, uint32_t, const QByteArray& data) { taken += data == QByteArrayLiteral("ver all\n") ? 1 : 0; });
    QObject::connect(vehicle, &Vehicle::mavlinkLogData, context,
                     [&taken](Vehicle*, uint8_t, uint8_t, uint16_t sequence, uint8_t, const QByteArray&, bool) { taken += sequence == 77 ? 1 : 0; });
}

} // namespace

// Another aircraft with the vehicle's id, 200 m north, starts on the second link beside the
// flying vehicle: it is told at once, and nothing of it is shown. The vehicle falls silent:
// the other may stand in, weighed from where the vehicle was, but what is meant for the
// vehicle (a command, twice) goes out on the vehicle's own link to its own sender, never to
// the other aircraft and never over the second link; the vehicle speaks again and is the
// vehicle at once. Its flight distance takes nothing of the other aircraft.
void VehicleSendersOverLinksTest::strangerOnASecondLink()
{
    Station station;
    station.f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    double farthest = 0;
    connect(vehicle, &Vehicle::coordinateChanged, this, [&farthest](const QGeoCoordinate& c) {
        farthest = qMax(farthest, c.distanceTo(north(0)));
    });

    Aircraft stranger(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, true);
    const int strangerTransport = stranger.fake.addUdpTransport(second.port);
    QVERIFY(strangerTransport >= 0);
    stranger.start();

    // ---- told while the vehicle speaks; nothing of it shown ----
    QTRY_COMPARE_WITH_TIMEOUT(f.host.appMessages.count(), 1, 10000);
    const QString told = f.host.appMessages.first();
    QVERIFY2(told.contains(QStringLiteral("link Link2 brings another aircraft with the same system id"))
                 && told.contains(QStringLiteral("at the same time as the vehicle")),
             qPrintable(told));
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 40, 10000);
    QVERIFY2(farthest < 100, qPrintable(QString::number(farthest)));
    QCOMPARE(vehicle->priorityLink(), station.link);
    QVERIFY(!second.link->link_active(1));

    // ---- the vehicle falls silent: what is meant for it goes to its own sender ----
    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 10000);
    for (int i = 0; i < 2; i++) {
        QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
        const int before = commandsOn(real.fake, kServoCommand, 0);
        QVERIFY(sendServoCommand(vehicle));
        QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
        QVERIFY(commandsOn(real.fake, kServoCommand, 0) > before);
        QCOMPARE(stranger.fake.commandCount(kServoCommand), 0);
        QCOMPARE(vehicle->priorityLink(), station.link);
        QTest::qWait(int(kSilenceMsecs));
    }
    QVERIFY(!toldPrimaryLinkSwitch(f.host, QStringLiteral("Link2")));

    // ---- it speaks again: the vehicle at once; the command it answers ----
    real.fake.setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 50, 5000);
    real.fake.clearReceived();
    servoCommandAnsweredBy(vehicle, real.fake);
    QCOMPARE(stranger.fake.commandCount(kServoCommand), 0);
    QCOMPARE(vehicle->priorityLink(), station.link);
    QVERIFY(!toldPrimaryLinkSwitch(f.host, QStringLiteral("Link2")));
    QVERIFY2(vehicle->flightDistance()->rawValue().toDouble() < 60, qPrintable(vehicle->flightDistance()->rawValue().toString()));
    real.fake.stopTelemetry();
    stranger.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::vehicleCopyOnASecondLink_data()
{
    QTest::addColumn<bool>("copyFirst");
    QTest::addColumn<bool>("farAircraftFirst");
    QTest::addColumn<bool>("commandAsItFades");     // a command sent the moment the first link fades
    QTest::newRow("each copy just after the vehicle's frame on its first link") << false << false << false;
    QTest::newRow("each copy just before the vehicle's frame on its first link") << true << false << false;
    QTest::newRow("each copy just after, on a link refused for an aircraft 75 km away") << false << true << false;
    QTest::newRow("each copy just before, on a link refused for an aircraft 75 km away") << true << true << false;
    QTest::newRow("each copy just after, a command sent as the first link fades") << false << false << true;
}

// The vehicle's own frames also reach the second link (a router that sends them to both
// ports, that one first or second): that copy is one of the vehicle's own senders, never
// told as another aircraft, and the vehicle stays connected. The first link fades: the
// vehicle is heard on over the second without a loss of communication; its commands go
// there and are answered; its flight distance stays its own. Also when another aircraft
// with the vehicle's id, 75 km away, spoke there first and goes on (the link was refused
// for it): the copies there are the vehicle's all the same, and nothing meant for the
// vehicle reaches the far aircraft. A command sent as the first link fades, first tried
// there, is tried again where the vehicle's traffic goes then, and answered.
void VehicleSendersOverLinksTest::vehicleCopyOnASecondLink()
{
    QFETCH(bool, copyFirst);
    QFETCH(bool, farAircraftFirst);
    QFETCH(bool, commandAsItFades);

    Station station;
    if (commandAsItFades) {
        // Its tries come after the link the vehicle's traffic goes out on has moved (half
        // the silence bound), and before they run out.
        station.f.protocol.setCommandTimeouts(20, 700, 1400);
    }
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);
    QSignalSpy removed(&f.manager, &MultiVehicleManager::vehicleRemoved);

    std::unique_ptr<Aircraft> far;
    if (farAircraftFirst) {
        far = std::make_unique<Aircraft>(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, false);
        QVERIFY(far->fake.addUdpTransport(second.port) >= 0);
        far->start();
        QTRY_VERIFY_WITH_TIMEOUT(!f.host.appMessages.filter(QStringLiteral("link Link2")).isEmpty(), 10000);
        QVERIFY(!vehicle->linkList().contains(second.link));
    }

    const int copy = real.fake.addUdpTransport(second.port);
    QVERIFY(copy >= 0);
    if (copyFirst) {
        real.fake.setFirstTransport(copy);
    }
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->linkList().contains(second.link), 10000);
    // Told: nothing, or (beside the far aircraft) never that the copy is another aircraft.
    const auto toldOthers = [&f, &real, copy, farAircraftFirst]() {
        const QString copyTold = QStringLiteral("Nothing that %1 sends").arg(senderText(real.fake.udpLocalPort(copy)));
        return farAircraftFirst ? f.host.appMessages.filter(copyTold).isEmpty() : f.host.appMessages.isEmpty();
    };
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 3 * int(kSilenceMsecs) / 1000, 10000);
    QVERIFY2(toldOthers(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
    QCOMPARE(lost.count(), 0);
    QVERIFY(vehicle->coordinate().distanceTo(north(0)) < 50);

    // ---- the first link fades ----
    FakePingProbe probe(&real.fake);
    real.fake.setTransportMuted(0, true);
    if (commandAsItFades) {
        // A command tried more than once: the mode the vehicle flies in.
        QSignalSpy fading(vehicle, &Vehicle::mavCommandResult);
        MAVLinkProtocol::CommandPayload setMode(vehicle, MAV_CMD_DO_SET_MODE);
        setMode.param1 = kCustom | MAV_MODE_FLAG_SAFETY_ARMED;
        setMode.param2 = kPosition >> 16;
        QVERIFY(vehicle->sendMavCommand(setMode));
        QTRY_COMPARE_WITH_TIMEOUT(resultsOf(fading, MAV_CMD_DO_SET_MODE).count(), 1, 10000);
        QCOMPARE(resultsOf(fading, MAV_CMD_DO_SET_MODE)[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
        QVERIFY(!resultsOf(fading, MAV_CMD_DO_SET_MODE)[0][4].toBool());
        QVERIFY(commandsOn(real.fake, MAV_CMD_DO_SET_MODE, 0) > 0);
        QCOMPARE(commandsOn(real.fake, MAV_CMD_DO_SET_MODE, copy), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->priorityLink(), second.link, 10000);
    const int faded = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > faded + 20 * 3 * int(kSilenceMsecs) / 1000, 20000);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QCOMPARE(resultsOf(results, kServoCommand)[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(!resultsOf(results, kServoCommand)[0][4].toBool());
    QVERIFY(commandsOn(real.fake, kServoCommand, copy) > 0);

    QCOMPARE(lost.count(), 0);
    QCOMPARE(removed.count(), 0);
    QVERIFY(!vehicle->connectionLost());
    QVERIFY2(toldOthers(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
    QVERIFY(probe.answers() > 5);
    QVERIFY2(probe.worst() < 3 * int(kSilenceMsecs), qPrintable(QString::number(probe.worst())));
    QVERIFY(vehicle->coordinate().distanceTo(north(0)) < 50);
    QVERIFY2(vehicle->flightDistance()->rawValue().toDouble() < 60, qPrintable(vehicle->flightDistance()->rawValue().toString()));
    if (far) {
        QCOMPARE(far->fake.messageCount(MAVLINK_MSG_ID_COMMAND_LONG), 0);
        far->fake.stopTelemetry();
    }
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::forwarderOnTheSecondRadiosLink_data()
{
    QTest::addColumn<bool>("farAircraft");      // another aircraft with the id, 75 km away, on the second link first
    QTest::addColumn<bool>("copiesFirst");      // the second link's copies arrive before the first link's frames
    QTest::newRow("the vehicle alone") << false << false;
    QTest::newRow("beside a far aircraft on the second link") << true << false;
    QTest::newRow("beside a far aircraft on the second link, its copies first") << true << true;
}

// A radio on each link; the second radio falls silent and a forwarder carries the vehicle's
// frames on that link instead; then the first link fades too. The forwarder carries the
// vehicle on: no stand-in is followed or dropped, nothing is told as heard again, the pings
// are answered all along, and its commands are answered. Also where another aircraft with
// the vehicle's id, far away, was heard on the second link before (the link was refused for
// it): the copies there are the vehicle's all the same, and the other aircraft gets nothing.
void VehicleSendersOverLinksTest::forwarderOnTheSecondRadiosLink()
{
    QFETCH(bool, farAircraft);
    QFETCH(bool, copiesFirst);

    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);
    QSignalSpy senderChanges(vehicle, &Vehicle::autopilotSenderChanged);

    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    if (farAircraft) {
        farSpeaksFirstOnTheSecondLink(station, second, far);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    const int told = f.host.appMessages.count();

    const int radio = real.fake.addUdpTransport(second.port);
    QVERIFY(radio >= 0);
    if (copiesFirst) {
        real.fake.setFirstTransport(radio);
    }
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->linkList().contains(second.link), 10000);
    int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 60, 10000);

    // ---- the second radio falls silent; a forwarder sends the vehicle's frames there ----
    const int forwarder = real.fake.addUdpTransport(second.port);
    QVERIFY(forwarder >= 0);
    real.fake.setTransportMuted(radio, true);
    if (copiesFirst) {
        real.fake.setFirstTransport(forwarder);
    }
    FakePingProbe probe(&real.fake, 250);
    sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 2, 10000);

    // ---- the first link fades too ----
    real.fake.setTransportMuted(0, true);
    const int answersBefore = probe.answers();
    sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 5 * int(kSilenceMsecs) / 1000, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->priorityLink(), second.link, 5000);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QCOMPARE(resultsOf(results, kServoCommand)[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(commandsOn(real.fake, kServoCommand, forwarder) > 0);

    // Five silence bounds of pings every 250 ms: answered but for the moments the links moved.
    QVERIFY2(probe.answers() - answersBefore >= 5 * 4 - 6, qPrintable(QString::number(probe.answers() - answersBefore)));
    QVERIFY2(probe.worst() < 3 * int(kSilenceMsecs), qPrintable(QString::number(probe.worst())));
    // No stand-in: the forwarder is one of the vehicle's own senders (by its copies, or as
    // it carries the vehicle's frames on once the first link fades: then told once, naming it).
    QCOMPARE(senderChanges.count(), 0);
    QVERIFY2(countContaining(f.host.messages, QStringLiteral("is now heard from")) <= 1,
             qPrintable(messageTexts(f.host.messages)));
    QVERIFY2(countContaining(f.host.messages, QStringLiteral("is now heard from"))
                 == countContaining(f.host.messages, QStringLiteral("is now heard from %1").arg(senderText(real.fake.udpLocalPort(forwarder)))),
             qPrintable(QStringLiteral("forwarder %1, radios %2 and %3, other aircraft %4: %5")
                           .arg(senderText(real.fake.udpLocalPort(forwarder)), senderText(real.fake.udpLocalPort(0)),
                                senderText(real.fake.udpLocalPort(radio)),
                                farAircraft ? senderText(far.fake.udpLocalPort(0)) : QString(), messageTexts(f.host.messages))));
    // Of the far aircraft at most, by its sender or its link: never of the vehicle's radio or
    // the forwarder as another aircraft.
    for (const QString& message : f.host.appMessages.mid(told)) {
        const bool ofFar = message.contains(QStringLiteral("sends there from %1,").arg(senderText(far.fake.udpLocalPort(0))))
                           || message.contains(QStringLiteral("link Link2 brings another aircraft"));
        QVERIFY2(farAircraft && ofFar && !message.contains(QStringLiteral("sends there from %1").arg(senderText(real.fake.udpLocalPort(radio))))
                     && !message.contains(QStringLiteral("sends there from %1").arg(senderText(real.fake.udpLocalPort(forwarder)))),
                 qPrintable(message));
    }
    QCOMPARE(lost.count(), 0);
    QVERIFY(!vehicle->connectionLost());
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 50, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    QCOMPARE(far.fake.commandCount(kServoCommand), 0);
    real.fake.stopTelemetry();
    far.fake.stopTelemetry();
}

// A copier on the vehicle's own link gets each of its frames in ahead of the vehicle's own
// sender, and a router passes the same frames on to the second link after both. The second
// link's copies are the vehicle's from the first, though a sender not yet known as the
// vehicle's got each frame in first: after fewer frames than prove the copier ahead and
// then, one by one, the copy, the vehicle falls silent for longer than any sender could
// carry its sequence on, and speaks again only through the copy. It is the vehicle, heard
// again, with no stand-in and nothing told, its command answered there.
void VehicleSendersOverLinksTest::copyOnASecondLinkBehindACopierAhead()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    QSignalSpy senderChanges(vehicle, &Vehicle::autopilotSenderChanged);
    // Another aircraft with the vehicle's id, 75 km away, spoke on the second link first:
    // the link is refused for it.
    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    farSpeaksFirstOnTheSecondLink(station, second, far);
    if (QTest::currentTestFailed()) {
        return;
    }
    const int told = f.host.appMessages.count();

    const int ahead = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(ahead >= 0);
    real.fake.setFirstTransport(ahead);
    const int copy = real.fake.addUdpTransport(second.port);
    QVERIFY(copy >= 0);
    // Each copy a moment after the vehicle's own frame.
    real.fake.setUdpPacing(copy, 10);
    // About 36 of the vehicle's frames on all three (30 of its telemetry, its heartbeats
    // beside): more than the copies that prove a sender, fewer than twice as many.
    int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() >= sent + 29, 10000);

    // ---- silent for four silence bounds; then heard only through the copy ----
    heardAgainOnlyThrough(station, second, { 0, ahead }, copy, senderChanges);
    if (QTest::currentTestFailed()) {
        return;
    }
    toldOfTheFarAircraftOnly(station, told, copy, far);
}

// A copier on the vehicle's own link gets each of its frames in first; a forwarder passes each
// on to the second link, which the vehicle has not joined (it was refused for another aircraft
// with the vehicle's id, 75 km away, that goes on there), and the vehicle's own sender
// brings it only once the station has taken the forwarder's copy. The forwarder's copies
// are the vehicle's frames from the first, though the sender that got each in first is not
// yet known as the vehicle's. After more frames than prove a sender, fewer than twice as
// many, the vehicle falls silent for longer than any sender could carry its sequence on,
// and speaks again only through the forwarder: it is the vehicle, heard again, with no
// stand-in and nothing told, its command answered there.
void VehicleSendersOverLinksTest::forwarderOnAnUnjoinedLinkBehindACopierAhead()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    farSpeaksFirstOnTheSecondLink(station, second, far);
    if (QTest::currentTestFailed()) {
        return;
    }
    QSignalSpy senderChanges(vehicle, &Vehicle::autopilotSenderChanged);
    const int told = f.host.appMessages.count();

    // The copier sends the vehicle's frames as they come; the forwarder's and the vehicle's
    // own copies of each leave by hand, in that order.
    const int ahead = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(ahead >= 0);
    const int forwarder = real.fake.addUdpTransport(second.port);
    QVERIFY(forwarder >= 0);
    real.fake.setTransportMuted(forwarder, true);
    real.fake.setTransportMuted(0, true);
    // What the station takes on the vehicle's link is the copier's frame unless it is the
    // vehicle's own copy sent by hand; what it takes on the second link, the forwarder's.
    QList<QByteArray> forwarded;
    QList<QByteArray> ownCopies;
    const auto remember = [](QList<QByteArray>& list, const QByteArray& bytes) {
        if (list.count() >= 64) {
            list.removeFirst();
        }
        list.append(bytes);
    };
    // The vehicle's own copies the station has taken: each the last of its frame on all three.
    int ownTaken = 0;
    QObject relay;
    connect(station.link, &LinkInterface::bytesReceived, &relay, [&](LinkInterface*, const QByteArray& bytes) {
        if (ownCopies.removeOne(bytes)) {
            ownTaken++;
            return;
        }
        remember(forwarded, bytes);
        sendDatagramFrom(real.fake.udpSocketDescriptor(forwarder), second.port, bytes);
    });
    connect(second.link, &LinkInterface::bytesReceived, &relay, [&](LinkInterface*, const QByteArray& bytes) {
        if (forwarded.removeOne(bytes)) {
            remember(ownCopies, bytes);
            sendDatagramFrom(real.fake.udpSocketDescriptor(0), station.stationPort, bytes);
        }
    });
    // About 36 of the vehicle's frames on all three (30 of its telemetry, its heartbeats
    // beside): more than the copies that prove a sender, fewer than twice as many. Counted as
    // the station takes them: on a busy machine the relay lags behind what the vehicle sends.
    QTRY_VERIFY_WITH_TIMEOUT(ownTaken >= 36, 20000);

    // ---- silent for four silence bounds; then heard only through the forwarder ----
    real.fake.setMuted(true);
    disconnect(station.link, nullptr, &relay, nullptr);
    disconnect(second.link, nullptr, &relay, nullptr);
    real.fake.setTransportMuted(forwarder, false);
    real.fake.setTransportMuted(0, false);
    heardAgainOnlyThrough(station, second, { 0, ahead }, forwarder, senderChanges);
    if (QTest::currentTestFailed()) {
        return;
    }
    toldOfTheFarAircraftOnly(station, told, forwarder, far);
}

void VehicleSendersOverLinksTest::copierMovesToTheSecondLinkBeforeItIsProven_data()
{
    QTest::addColumn<double>("otherNorthKm");   // of an aircraft with the vehicle's id on the second link; < 0: none there
    QTest::addColumn<bool>("ahead");            // each frame on the port before the vehicle's own, a heartbeat its first on the second link
    QTest::newRow("on a link nobody else speaks on") << -1.0 << false;
    QTest::newRow("on a link refused for an aircraft 75 km away") << 75.0 << false;
    QTest::newRow("ahead, its heartbeat first on a link nobody else speaks on") << -1.0 << true;
    QTest::newRow("ahead, its heartbeat first on a link refused for an aircraft 75 km away") << 75.0 << true;
}

// A port copies the vehicle's frames on its link, fewer of them than prove a sender; its
// output moves to the second link (the same address), where it copies about as many again:
// together more than prove it, each link's share alone fewer. One sender on every link, it
// is the vehicle's path. The vehicle falls silent for longer than any sender could carry its
// sequence on, and speaks again only through that port: it is the vehicle, heard again, with
// no stand-in and nothing told, its command answered there. So too for a port that gets each
// frame in before the vehicle's own sender, a heartbeat its first frame on the second link:
// its copies on the first link count there all the same.
void VehicleSendersOverLinksTest::copierMovesToTheSecondLinkBeforeItIsProven()
{
    QFETCH(double, otherNorthKm);
    QFETCH(bool, ahead);

    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    std::unique_ptr<Aircraft> other;
    if (otherNorthKm >= 0) {
        other = std::make_unique<Aircraft>(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, otherNorthKm, true);
        farSpeaksFirstOnTheSecondLink(station, second, *other);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    QSignalSpy senderChanges(vehicle, &Vehicle::autopilotSenderChanged);

    const int copier = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(copier >= 0);
    if (ahead) {
        real.fake.setFirstTransport(copier);
    } else {
        // Each copy a moment after the vehicle's own frame, on either link.
        real.fake.setUdpPacing(copier, 10);
    }
    // About 15 of the vehicle's frames on each link (12 of its telemetry, its heartbeats
    // beside): fewer than the copies that prove a sender, more than them together.
    int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() >= sent + 12, 10000);
    if (ahead) {
        // Its first frame on the second link a heartbeat that it alone brings, taken in
        // before the vehicle's frames go on.
        real.fake.stopTelemetry();
        real.fake.setUdpStationPort(copier, second.port);
        QSignalSpy received(&f.protocol, &MAVLinkProtocol::messageReceived);
        real.fake.sendMessageOn(copier, real.fake.heartbeat(kCustom | MAV_MODE_FLAG_SAFETY_ARMED, kPosition));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(received.cbegin(), received.cend(),
                                             [&second](const QList<QVariant>& args) {
                                                 return args[0].value<LinkInterface*>() == second.link
                                                        && args[1].value<mavlink_message_t>().msgid == MAVLINK_MSG_ID_HEARTBEAT;
                                             }),
                                 10000);
        real.start();
    } else {
        real.fake.setUdpStationPort(copier, second.port);
    }
    sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() >= sent + 12, 10000);

    // ---- silent for four silence bounds; then heard only through the copier ----
    heardAgainOnlyThrough(station, second, { 0 }, copier, senderChanges);
    if (QTest::currentTestFailed()) {
        return;
    }
    if (other) {
        QCOMPARE(other->fake.commandCount(kServoCommand), 0);
        other->fake.stopTelemetry();
    }
    real.fake.stopTelemetry();
}

// The vehicle on the ground falls silent and is removed; another aircraft with its id, where
// the vehicle was, starts on the second link and the vehicle is made again from it (told). A
// third, 75 km away, starts on that link too: nothing of it is taken, and the link of
// the sender the vehicle is heard from stays the vehicle's (the vehicle is not dropped and
// made again over and over). The vehicle's own sender, heard again, is vehicle 1 again.
void VehicleSendersOverLinksTest::madeAgainOnTheSecondLinkBesideAFarAircraft()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    QSignalSpy removed(&f.manager, &MultiVehicleManager::vehicleRemoved);

    std::unique_ptr<SecondLink> second;
    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    QPointer<Vehicle> vehicle = madeAgainFromNear(station, second, near);
    QVERIFY(vehicle);
    const int removals = removed.count();

    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, false);
    QVERIFY(far.fake.addUdpTransport(second->port) >= 0);
    far.start();
    // Long enough for many of its position reports and more than one silence bound.
    const int sent = far.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(far.fake.telemetrySent() > sent + 20 * 2 * int(kSilenceMsecs) / 1000, 15000);
    QCOMPARE(removed.count(), removals);
    QVERIFY(vehicle);
    QCOMPARE(f.manager.getVehicleById(1), vehicle.data());
    QVERIFY(vehicle->containsLink(second->link));
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 1000, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    QCOMPARE(far.fake.messageCount(MAVLINK_MSG_ID_COMMAND_LONG), 0);

    near.fake.stopTelemetry();
    far.fake.stopTelemetry();
    real.fake.stopTelemetry();
}

// The vehicle falls silent and is removed (its link goes with it); an aircraft with its id
// 200 m north makes it again on the second link, a stand-in. The operator connects the
// vehicle's link again, where another vehicle type with the id speaks first: that link is
// refused for it. Then the vehicle's radio speaks there: its own sender, though the vehicle
// made again never heard that link and it is refused. It is the vehicle at once and stays
// so: its own position is shown, never the stand-in's.
void VehicleSendersOverLinksTest::madeAgainTheRadioSpeaksOnALinkRefusedForAnotherType()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;

    std::unique_ptr<SecondLink> second;
    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    QPointer<Vehicle> vehicle;
    LinkInterface* shared = madeAgainThenItsLinkBack(station, second, near, vehicle);
    QVERIFY(vehicle);
    QVERIFY(shared);
    Aircraft plane(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4, 0.5, false);
    QVERIFY(plane.fake.addUdpTransport(station.stationPort) >= 0);
    plane.start();
    QTRY_VERIFY_WITH_TIMEOUT(!f.host.appMessages.filter(QStringLiteral("of another vehicle type")).isEmpty(), 10000);
    QVERIFY(!vehicle->containsLink(shared));

    real.fake.setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle && vehicle->containsLink(shared), 10000);
    QTRY_VERIFY2_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 50,
                              qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))), 10000);
    QCOMPARE(f.manager.getVehicleById(1), vehicle.data());
    // The stand-in goes on reporting: the vehicle's own position is what is shown.
    const double shown = shownFromOwnWhileStandInReports(vehicle, near, 40);
    QVERIFY2(shown >= 0 && shown < 50, qPrintable(QString::number(shown)));

    near.fake.stopTelemetry();
    plane.fake.stopTelemetry();
    real.fake.stopTelemetry();
}

// The vehicle falls silent and is removed (its link goes with it); an aircraft with its id
// 200 m north makes it again on the second link, a stand-in. The operator connects the
// vehicle's link again; the vehicle speaks there, positions only for now, and a port that
// copies each of its frames gets its copy in first, so every frame of the vehicle's own
// sender is a copy of that port's. Its own sender all the same: the link is joined at its
// first frame and its own position is shown, not the stand-in's, long before a heartbeat.
void VehicleSendersOverLinksTest::madeAgainTheRadioSpeaksBehindACopierOnItsLink()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;

    std::unique_ptr<SecondLink> second;
    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    QPointer<Vehicle> vehicle;
    LinkInterface* shared = madeAgainThenItsLinkBack(station, second, near, vehicle);
    QVERIFY(vehicle);
    QVERIFY(shared);
    WAIT_UNTIL(shared->isConnected(), 5000);
    QVERIFY(shared->isConnected());
    real.fake.stopHeartbeats();
    real.fake.stopTelemetry();
    const int copier = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(copier >= 0);
    real.fake.setFirstTransport(copier);
    QList<mavlink_message_t> positions;
    for (int i = 0; i < 100; i++) {
        mavlink_message_t m;
        mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &m, 1000 + 50 * i, latNorth(0), kLonE7, 488500, 10000, 0, 0, 0, 0);
        real.fake.finalize(m);
        positions << m;
    }
    real.fake.setMuted(false);
    real.fake.playScript(positions, 50);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle && vehicle->containsLink(shared), 3000);
    QTRY_VERIFY2_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 50,
                              qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))), 3000);
    QCOMPARE(f.manager.getVehicleById(1), vehicle.data());
    // The stand-in goes on reporting: the vehicle's own position is what is shown.
    const double shown = shownFromOwnWhileStandInReports(vehicle, near, 20);
    QVERIFY2(shown >= 0 && shown < 50, qPrintable(QString::number(shown)));

    near.fake.stopTelemetry();
}

// The vehicle falls silent; an aircraft with its id 300 m north, on the vehicle's link, is
// followed as its stand-in. That aircraft's port then sends on the second link, from 75 km
// away: one sender, now beyond reach, so it is followed no more. What is meant for the
// vehicle goes to the vehicle's own sender, never to that port over either link.
void VehicleSendersOverLinksTest::standInHeardFarOnTheSecondLink()
{
    Station station;
    station.f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);

    // ---- a stand-in followed, then its port on the second link, 75 km away ----
    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    QVERIFY(standInThenItsPortFarOnTheSecondLink(station, second, far));
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), station.realPort, 10000);
    const int sent = far.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(far.fake.telemetrySent() > sent + 20, 10000);
    const int before = commandsOn(real.fake, kServoCommand, 0);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QVERIFY(commandsOn(real.fake, kServoCommand, 0) > before);
    QCOMPARE(far.fake.commandCount(kServoCommand), 0);
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 1000, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    far.fake.stopTelemetry();
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::standInHeardFarOnARefusedSecondLink_data()
{
    refusedForRows("refused");
}

// As above, but the second link was refused before for another aircraft heard there: the
// vehicle does not hold that link. The stand-in's port, heard there 75 km away, is still
// the one sender: its follow ends, and the vehicle's own sender is the one named again.
void VehicleSendersOverLinksTest::standInHeardFarOnARefusedSecondLink()
{
    QFETCH(int, otherType);
    QFETCH(double, otherNorthKm);
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    Aircraft other(static_cast<MAV_TYPE>(otherType), MAV_AUTOPILOT_PX4, otherNorthKm, true);
    secondLinkRefusedFor(f, second, other);
    if (QTest::currentTestFailed()) {
        return;
    }

    // ---- a stand-in followed, then its port on the refused link, 75 km away ----
    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    QVERIFY(standInThenItsPortFarOnTheSecondLink(station, second, far));
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), station.realPort, 10000);
    QVERIFY(f.protocol.separateSystemOnLink(second.link, 1));
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 1000, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    far.fake.stopTelemetry();
    other.fake.stopTelemetry();
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::farAircraftOfTheSecondLinkThenOnTheVehiclesLink_data()
{
    QTest::addColumn<bool>("request");      // a message request; else a command
    QTest::addColumn<int>("tries");
    QTest::addColumn<bool>("samePort");     // the far aircraft's own port; else another, never heard
    QTest::newRow("a command, one try, from the far aircraft's port") << false << 1 << true;
    QTest::newRow("a command, three tries, from the far aircraft's port") << false << 3 << true;
    QTest::newRow("a message request, from the far aircraft's port") << true << 3 << true;
    // A sender never weighed may be the vehicle (its relay restarted): it gets the tries
    // beside the vehicle's own sender, and its answer counts only once it is weighed.
    QTest::newRow("a command, three tries, from a port never heard") << false << 3 << false;
}

// The vehicle falls silent; an aircraft with its id 75 km away speaks on the second link,
// which is refused for it. Then its port sends on the vehicle's link, heartbeats first: it
// is the sender last heard from beyond reach, so what is meant for the vehicle while its
// heartbeats come and before it reports there reaches the vehicle's own sender alone, every
// try, and the request ends unanswered. Beside it, a new port of that host never heard
// before gets every try beside the vehicle's own sender, as a relay restarted would.
void VehicleSendersOverLinksTest::farAircraftOfTheSecondLinkThenOnTheVehiclesLink()
{
    QFETCH(bool, request);
    QFETCH(int, tries);
    QFETCH(bool, samePort);

    Station station;
    VehicleFixture& f = station.f;
    f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    const quint16 port = freePort();
    QVERIFY(port);

    // ---- the vehicle silent; the far aircraft on the second link: refused there ----
    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 10000);
    farRefusedOnTheSecondLinkFrom(f, second, port);
    if (QTest::currentTestFailed()) {
        return;
    }

    // ---- on the vehicle's link, heartbeats only ----
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    const int otherTransport = other.fake.addUdpTransport(station.stationPort, samePort ? port : 0);
    QVERIFY(otherTransport >= 0);
    QVERIFY(samePort == (other.fake.udpLocalPort(otherTransport) == port));
    answerRequested(other.fake);
    QList<QPair<bool, bool>> outcomes;
    recordOutcomes(this, vehicle, f.protocol, outcomes);
    heartbeatsThenSent(station, other, request, tries);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(servoOrRequestTries(other.fake, request), samePort ? 0 : tries);

    // ---- its positions: another aircraft; nothing it said is the vehicle's ----
    other.fake.startTelemetry(20);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 10000);
    QCOMPARE(outcomes.first(), qMakePair(false, false));
    const int sent = other.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(other.fake.telemetrySent() > sent + 10, 10000);
    QCOMPARE(servoOrRequestTries(other.fake, request), samePort ? 0 : tries);
    QCOMPARE(servoOrRequestTries(real.fake, request), tries);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), station.realPort);
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 1000, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    QVERIFY(vehicle->connectionLost());
    other.fake.stopTelemetry();
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::farAircraftOfALinkRefusedBeforeThenOnTheVehiclesLink_data()
{
    refusedForRows("refused before");
}

// As above, but the second link was refused before, for another aircraft that goes on
// speaking there: the far aircraft's heartbeats there are refused with the link, and its
// port is heard nowhere else yet. Its positions there, 75 km out, are still the last it
// reported: its heartbeats on the vehicle's link, nothing else, get none of the tries of a
// command meant for the vehicle.
void VehicleSendersOverLinksTest::farAircraftOfALinkRefusedBeforeThenOnTheVehiclesLink()
{
    QFETCH(int, otherType);
    QFETCH(double, otherNorthKm);
    constexpr int kTries = 3;

    Station station;
    VehicleFixture& f = station.f;
    f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    const quint16 port = freePort();
    QVERIFY(port);
    Aircraft refusedFor(static_cast<MAV_TYPE>(otherType), MAV_AUTOPILOT_PX4, otherNorthKm, true);
    secondLinkRefusedFor(f, second, refusedFor);
    if (QTest::currentTestFailed()) {
        return;
    }

    // ---- the vehicle silent; the far aircraft's positions on the refused link ----
    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 10000);
    int farPositions = 0;
    QObject context;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&farPositions, &second](LinkInterface* link, const mavlink_message_t& message) {
        if (link == second.link && message.msgid == MAVLINK_MSG_ID_GLOBAL_POSITION_INT
            && qAbs(mavlink_msg_global_position_int_get_lat(&message) - latNorth(75.0)) < 1000) {
            farPositions++;
        }
    });
    {
        // Its socket closes with it: the same port then speaks on the vehicle's link.
        Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
        QVERIFY(far.fake.addUdpTransport(second.port, port) >= 0);
        far.start();
        QTRY_VERIFY_WITH_TIMEOUT(farPositions >= 3, 10000);
        far.fake.stopTelemetry();
    }
    QVERIFY(f.protocol.separateSystemOnLink(second.link, 1));

    // ---- its port on the vehicle's link, heartbeats only ----
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    QVERIFY(other.fake.addUdpTransport(station.stationPort, port) >= 0);
    heartbeatsThenSent(station, other, false, kTries);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(servoOrRequestTries(other.fake, false), 0);
    QCOMPARE(servoOrRequestTries(real.fake, false), kTries);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), station.realPort);
    refusedFor.fake.stopTelemetry();
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::farReportOfASenderKnownBefore_data()
{
    QTest::addColumn<bool>("heardBefore");  // heard near on the vehicle's link before its far report on the second link;
                                            // else its far report on the vehicle's link, before any heartbeat of it
    QTest::newRow("heard near on the vehicle's link, then beyond reach on the second link") << true;
    QTest::newRow("beyond reach on the vehicle's link before its heartbeats") << false;
}

// A port with the vehicle's id whose last position report, while the vehicle is silent, lay
// 75 km out: on the second link, the port having been heard near on the vehicle's link
// before; or on the vehicle's link, before any heartbeat of it came. Then its heartbeats
// come on the vehicle's link, nothing else: it is weighed from that report, so every try of
// a command meant for the vehicle reaches the vehicle's own sender alone.
void VehicleSendersOverLinksTest::farReportOfASenderKnownBefore()
{
    QFETCH(bool, heardBefore);
    constexpr int kTries = 3;

    Station station;
    VehicleFixture& f = station.f;
    f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    const quint16 port = freePort();
    QVERIFY(port);

    if (heardBefore) {
        // ---- near, beside the speaking vehicle on its link: another sender there ----
        auto near = std::make_unique<Aircraft>(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, true);
        QVERIFY(near->fake.addUdpTransport(station.stationPort, port) >= 0);
        near->start();
        const int nearSent = near->fake.telemetrySent();
        QTRY_VERIFY_WITH_TIMEOUT(near->fake.telemetrySent() > nearSent + 10, 10000);
        near.reset();
    }

    // ---- the vehicle silent; the far report ----
    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 10000);
    if (heardBefore) {
        farRefusedOnTheSecondLinkFrom(f, second, port);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    QVERIFY(other.fake.addUdpTransport(station.stationPort, port) >= 0);
    if (!heardBefore) {
        // Positions only, no heartbeat yet.
        int positions = 0;
        connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&positions, &station](LinkInterface* link, const mavlink_message_t& message) {
            positions += link == station.link && message.msgid == MAVLINK_MSG_ID_GLOBAL_POSITION_INT ? 1 : 0;
        });
        for (int i = 0; i < 3; i++) {
            mavlink_message_t position;
            mavlink_msg_global_position_int_pack_chan(1, MAV_COMP_ID_AUTOPILOT1, MAVLINK_COMM_0, &position, 1000 + i, latNorth(75.0), kLonE7,
                                                      488000, 20000, 0, 0, 0, 0);
            other.fake.finalize(position);
            other.fake.sendMessage(position);
        }
        QTRY_COMPARE_WITH_TIMEOUT(positions, 3, 5000);
    }

    // ---- its heartbeats on the vehicle's link, nothing else ----
    heartbeatsThenSent(station, other, false, kTries);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(servoOrRequestTries(other.fake, false), 0);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), station.realPort);
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::madeAgainCommandWaitingOnTheStandInsLink_data()
{
    QTest::addColumn<bool>("request");

    QTest::newRow("a command, three tries") << false;
    QTest::newRow("a message request, three tries") << true;
}

// The vehicle falls silent and is removed; an aircraft with its id 200 m north makes it
// again on the second link, a stand-in. The operator connects the vehicle's link again. A
// command (or a message request) tried three times goes out while only the stand-in is
// heard: to no one on the second link, which carries none of the vehicle's own senders.
// Then the vehicle's radio speaks again on its link: the next tries go where the vehicle's
// traffic goes now, to the vehicle, which answers; not on the stand-in's link, where they
// would reach no one and the vehicle's answer would be reported missing.
void VehicleSendersOverLinksTest::madeAgainCommandWaitingOnTheStandInsLink()
{
    QFETCH(bool, request);
    constexpr int kTries = 3;

    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    answerRequested(real.fake);

    std::unique_ptr<SecondLink> second;
    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    QPointer<Vehicle> vehicle = madeAgainFromNear(station, second, near);
    QVERIFY(vehicle);
    LinkInterface* shared = f.addUdpLink(QStringLiteral("shared"), station.realPort, false, station.stationPort);
    QVERIFY(shared);
    QTRY_VERIFY_WITH_TIMEOUT(shared->isConnected(), 5000);
    QCOMPARE(vehicle->priorityLink(), second->link);

    QList<QPair<bool, bool>> outcomes;
    recordOutcomes(this, vehicle.data(), f.protocol, outcomes);

    // Room for the vehicle to be heard again between the tries.
    f.protocol.setCommandTimeouts(20, 2500, 5000);
    QVERIFY(sendServoOrRequest(vehicle.data(), f.protocol, request, kTries));

    real.fake.setMuted(false);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle && vehicle->priorityLink() == shared, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 20000);
    QCOMPARE(outcomes.first(), qMakePair(true, true));
    QVERIFY(servoOrRequestTries(real.fake, request) >= 1);
    QCOMPARE(servoOrRequestTries(near.fake, request), 0);
    QCOMPARE(f.manager.getVehicleById(1), vehicle.data());

    near.fake.stopTelemetry();
    real.fake.stopTelemetry();
}

// A radio on each link, the second proven to carry the vehicle's frames. A file download
// begins over the first link; before the vehicle answers, the first radio falls quiet and the
// vehicle's traffic moves to the second link. The download's requests, tried again, go where
// the vehicle is heard: it answers them over the second radio and the file comes whole. On
// the quiet link they would reach no one and the download would fail for want of an answer.
void VehicleSendersOverLinksTest::fileDownloadGoesOnWhereTheVehicleIsHeard()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    const int radio = real.fake.addUdpTransport(second.port);
    QVERIFY(radio >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(second.link)), real.fake.udpLocalPort(radio), 20000);
    QCOMPARE(vehicle->priorityLink(), station.link);

    const QByteArray contents = QByteArray("skyloom file over the second radio ").repeated(40);
    FakeFtpServer server(&real.fake);
    server.addFile(QStringLiteral("/fs/notes.txt"), contents);
    // What the vehicle receives over each radio.
    QHash<int, int> requests;
    connect(&real.fake, &FakeVehicle::messageReceived, this, [&requests](int transport, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL) {
            requests[transport]++;
        }
    });
    // Nothing answered until the vehicle's traffic has moved.
    server.silent = true;

    MAVLinkFTPManager* ftp = vehicle->mavlinkFtpManager();
    QSignalSpy complete(ftp, &MAVLinkFTPManager::ftpCommandComplete);
    QSignalSpy errors(ftp, &MAVLinkFTPManager::ftpCommandError);
    QTemporaryDir local;
    const QString localPath = local.filePath(QStringLiteral("notes.txt"));
    QVERIFY(ftp->downloadFile(QStringLiteral("/fs/notes.txt"), localPath, MAV_COMP_ID_AUTOPILOT1));
    QTRY_VERIFY_WITH_TIMEOUT(requests.value(0) >= 1, 5000);
    real.fake.setTransportMuted(0, true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->priorityLink() == second.link || !errors.isEmpty(), 10000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    server.silent = false;

    QTRY_VERIFY_WITH_TIMEOUT(!complete.isEmpty() || !errors.isEmpty(), 20000);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));
    QVERIFY(requests.value(radio) >= 1);
    QFile file(localPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), contents);
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::pingOnTheSecondLinkWhileItsRadioIsQuiet_data()
{
    QTest::addColumn<int>("componentId");
    QTest::addColumn<bool>("answered");
    QTest::newRow("the autopilot's ping from a port not known as the vehicle's") << int(MAV_COMP_ID_AUTOPILOT1) << false;
    QTest::newRow("another component of the vehicle pings from a port of its own") << int(MAV_COMP_ID_ONBOARD_COMPUTER) << true;
}

// A radio on each link, the second proven to carry the vehicle's frames; the second radio
// falls silent while the first speaks on. A ping then comes over the second link from a
// port the station has not heard the vehicle from. The autopilot's ping from there is no
// ping of the vehicle's: nothing answers it, on either link. A ping of another component of
// the vehicle is answered where the vehicle speaks: over the first link to its radio, never
// over the second to the silent radio alone.
void VehicleSendersOverLinksTest::pingOnTheSecondLinkWhileItsRadioIsQuiet()
{
    QFETCH(int, componentId);
    QFETCH(bool, answered);

    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    const int radio = real.fake.addUdpTransport(second.port);
    QVERIFY(radio >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(second.link)), real.fake.udpLocalPort(radio), 20000);

    // The answers to the pinger that reach the vehicle's radios, by transport.
    QHash<int, int> answers;
    connect(&real.fake, &FakeVehicle::messageReceived, this, [&answers, componentId](int transport, mavlink_message_t message) {
        if (message.msgid == MAVLINK_MSG_ID_PING && mavlink_msg_ping_get_target_component(&message) == componentId) {
            answers[transport]++;
        }
    });
    real.fake.setTransportMuted(radio, true);
    // Half a second of the vehicle's telemetry over the first link alone: the second radio's
    // last frames are long in.
    int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 10, 10000);
    FakeVehicle pinger(1, static_cast<uint8_t>(componentId));
    QVERIFY(pinger.addUdpTransport(second.port) >= 0);
    FakePingProbe probe(&pinger, 100);
    sent = real.fake.telemetrySent();
    if (answered) {
        QTRY_VERIFY_WITH_TIMEOUT(answers.value(0) >= 5, 10000);
    } else {
        // A second of the vehicle's telemetry: ten pings.
        QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20, 10000);
        QCOMPARE(answers.value(0), 0);
    }
    QCOMPARE(answers.value(radio), 0);
    QCOMPARE(probe.answers(), 0);
    QCOMPARE(vehicle->priorityLink(), station.link);
    real.fake.stopTelemetry();
}

// A radio on each link, the second proven to carry the vehicle's frames. The first radio
// falls silent, the second a moment after it (before the first's quiet reaches half the
// silence bound). A command sent just as the first radio's quiet reaches the bound, before
// its link's timeout has reached the vehicle, goes out over the second link, where the
// vehicle spoke within the bound, not to the first radio that has been quiet for it.
void VehicleSendersOverLinksTest::commandAsTheFirstLinkTurnsQuietGoesWhereTheVehicleSpoke()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    const int radio = real.fake.addUdpTransport(second.port);
    QVERIFY(radio >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(second.link)), real.fake.udpLocalPort(radio), 20000);
    QCOMPARE(vehicle->priorityLink(), station.link);

    // When the second link last delivered a frame of the vehicle's, on the steady clock.
    qint64 heard = 0;
    QObject watch;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &watch,
            [&heard, &second](LinkInterface* from, const mavlink_message_t& message) {
                if (from == second.link && message.sysid == 1) {
                    heard = SteadyClock::msecs();
                }
            });
    auto restore = qScopeGuard([]() { SteadyClock::setManual(false); });
    real.fake.setTransportMuted(0, true);
    const qint64 mutedAt = SteadyClock::msecs();
    // The second radio speaks on a fifth of the bound after the first was muted (and that
    // one's last frames, on their way then, are in).
    QTRY_VERIFY_WITH_TIMEOUT(heard >= mutedAt + qint64(kSilenceMsecs) / 5, 10000);
    real.fake.setTransportMuted(radio, true);
    SteadyClock::setManual(true);
    QCOMPARE(vehicle->priorityLink(), station.link);
    // The first radio quiet for the bound, the second not yet; nothing handled meanwhile.
    SteadyClock::advance(heard + qint64(kSilenceMsecs) - 1 - SteadyClock::msecs());
    QVERIFY(sendServoCommand(vehicle));
    QCOMPARE(vehicle->priorityLink(), second.link);
    SteadyClock::setManual(false);

    QTRY_VERIFY_WITH_TIMEOUT(commandsOn(real.fake, kServoCommand, radio) >= 1, 10000);
    QCOMPARE(commandsOn(real.fake, kServoCommand, 0), 0);
    real.fake.stopTelemetry();
}

// A radio on each link, the second proven to carry the vehicle's frames. The second radio
// falls silent until its link is no longer active for the vehicle, then the first too; an
// aircraft with the vehicle's id 300 m north stands in on the first link, which it keeps
// active. The second radio speaks again: from its first frame on, what the station sends
// the vehicle goes out over the second link, never back over the first where only the
// stand-in speaks, and the vehicle is not lost on the way.
void VehicleSendersOverLinksTest::secondRadioBackWhileAStandInSpeaksOnTheFirstLink()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    const int radio = real.fake.addUdpTransport(second.port);
    QVERIFY(radio >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(second.link)), real.fake.udpLocalPort(radio), 20000);

    real.fake.setTransportMuted(radio, true);
    QTRY_VERIFY_WITH_TIMEOUT(!second.link->link_active(vehicle->id()), 10000);
    real.fake.setTransportMuted(0, true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 10000);
    const quint16 port = freePort();
    QVERIFY(port);
    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, true);
    QVERIFY(near.fake.addUdpTransport(station.stationPort, port) >= 0);
    near.start();
    QTRY_VERIFY_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(station.link)) == port && !vehicle->connectionLost(), 15000);
    QCOMPARE(vehicle->priorityLink(), station.link);

    QSignalSpy priority(vehicle, &Vehicle::priorityLinkNameChanged);
    const int spoken = f.host.spoken.count();
    real.fake.setTransportMuted(radio, false);
    QTRY_VERIFY_WITH_TIMEOUT(!priority.isEmpty(), 10000);
    // A second of the radio's telemetry.
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20, 10000);
    QStringList names;
    for (const QVariantList& change : qAsConst(priority)) {
        names << change.value(0).toString();
    }
    QCOMPARE(names, QStringList{ QStringLiteral("Link2") });
    QCOMPARE(vehicle->priorityLink(), second.link);
    QVERIFY2(f.host.spoken.mid(spoken).filter(QStringLiteral("Communication lost")).isEmpty(), qPrintable(f.host.spoken.mid(spoken).join(QLatin1Char('|'))));
    servoCommandAnsweredBy(vehicle, real.fake, radio);
    QCOMPARE(commandsOn(near.fake, int(kServoCommand), 0), 0);
    real.fake.stopTelemetry();
}

// The vehicle falls silent; an aircraft with its id 300 m north stands in on the second link,
// then reports from 75 km away: followed no more there, and the second link is refused and
// leaves the vehicle. It falls quiet; another aircraft 300 m north starts on the second link,
// which the vehicle joins again, and stands in. Every change of sender signalled on a link
// goes on from the one signalled there before: what the station tells of the second link
// names the sender it last had there, not one it never had there.
void VehicleSendersOverLinksTest::senderChangesGoOnWhereTheLinkLeftOff()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    QHash<LinkInterface*, quint64> signalled;
    QStringList broken;
    connect(vehicle, &Vehicle::autopilotSenderChanged, this,
            [&signalled, &broken](LinkInterface* link, quint64 previous, quint64 current) {
                if (signalled.contains(link) && signalled.value(link) != previous) {
                    broken << QStringLiteral("%1: %2 -> %3 after %4")
                                  .arg(link->getName(), AutopilotSenders::senderName(previous), AutopilotSenders::senderName(current),
                                       AutopilotSenders::senderName(signalled.value(link)));
                }
                signalled[link] = current;
            });

    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 10000);
    Aircraft first(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, true);
    const int firstTransport = first.fake.addUdpTransport(second.port);
    QVERIFY(firstTransport >= 0);
    const quint16 firstPort = first.fake.udpLocalPort(firstTransport);
    // The last time the station heard the first aircraft, from its own record of what came.
    QElapsedTimer firstQuiet;
    firstQuiet.start();
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&firstQuiet, firstPort](LinkInterface* from, const mavlink_message_t&) {
        if (UDPLink::sourcePort(from->receiveSource()) == firstPort) {
            firstQuiet.restart();
        }
    });
    first.start();
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(second.link)), firstPort, 10000);

    // ---- it reports from 75 km away: followed no more, the second link refused ----
    first.fake.setTelemetryPosition(latNorth(75.0), kLonE7);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->containsLink(second.link), 10000);
    QVERIFY(signalled.contains(second.link));
    QVERIFY(UDPLink::sourcePort(signalled.value(second.link)) != firstPort);
    first.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(firstQuiet.elapsed() > 2 * kSilenceMsecs, 10000);

    // ---- another aircraft on the second link stands in ----
    Aircraft next(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.3, true);
    const int nextTransport = next.fake.addUdpTransport(second.port);
    QVERIFY(nextTransport >= 0);
    const quint16 nextPort = next.fake.udpLocalPort(nextTransport);
    next.start();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->containsLink(second.link), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(signalled.value(second.link)), nextPort, 10000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(second.link)), nextPort);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));

    // ---- the vehicle speaks again: it is vehicle 1 on its own link ----
    real.fake.setMuted(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), station.realPort, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(north(0)) < 50, 10000);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    first.fake.stopTelemetry();
    next.fake.stopTelemetry();
    real.fake.stopTelemetry();
}


void VehicleSendersOverLinksTest::pathMovesToALinkTheVehicleNeverJoined_data()
{
    QTest::addColumn<int>("otherType");     // of the aircraft on the second link; 0: none there
    QTest::addColumn<double>("otherNorthKm");
    QTest::addColumn<bool>("forwarderAhead");   // a forwarder there gets each frame in first
    // On the ground the station asks the vehicle nothing while the relay moves, so no answer
    // of the relay's own comes first on the second link: there each frame of it is a copy.
    QTest::addColumn<bool>("armed");
    QTest::newRow("on a link refused for an aircraft 75 km away") << int(MAV_TYPE_QUADROTOR) << 75.0 << false << true;
    QTest::newRow("on a link refused for an aircraft of another type") << int(MAV_TYPE_FIXED_WING) << 0.3 << false << true;
    QTest::newRow("on a link nobody else speaks on") << 0 << 0.0 << false << true;
    QTest::newRow("behind a forwarder, on a link refused for an aircraft 75 km away, on the ground")
        << int(MAV_TYPE_QUADROTOR) << 75.0 << true << false;
    QTest::newRow("behind a forwarder, on a link refused for an aircraft of another type, on the ground")
        << int(MAV_TYPE_FIXED_WING) << 0.3 << true << false;
}

// A relay copies the vehicle's frames on its link from a port of its own, and is proven one
// of the vehicle's senders. Then the vehicle's radio falls silent and the relay's output
// moves to the second link, which the vehicle never joined (refused there for another
// aircraft with its id): the relay is the same sender, so the vehicle is heard on there at
// once, its position shown, never lost, and what is meant for it goes to the relay, not to
// the other aircraft. So it is when a forwarder there, none of the vehicle's senders yet,
// gets each of its frames in first, so that each frame of the relay there is a copy.
void VehicleSendersOverLinksTest::pathMovesToALinkTheVehicleNeverJoined()
{
    QFETCH(int, otherType);
    QFETCH(double, otherNorthKm);
    QFETCH(bool, forwarderAhead);
    QFETCH(bool, armed);

    Station station(armed);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);

    std::unique_ptr<Aircraft> other;
    if (otherType) {
        other = std::make_unique<Aircraft>(static_cast<MAV_TYPE>(otherType), MAV_AUTOPILOT_PX4, otherNorthKm, true);
        QVERIFY(other->fake.addUdpTransport(second.port) >= 0);
        other->start();
        QTRY_VERIFY_WITH_TIMEOUT(!f.host.appMessages.filter(QStringLiteral("link Link2")).isEmpty(), 10000);
        QVERIFY(!vehicle->linkList().contains(second.link));
    }

    const int relay = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(relay >= 0);
    int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 3 * int(kSilenceMsecs) / 1000, 10000);
    QVERIFY(!vehicle->linkList().contains(second.link));

    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);
    real.fake.setTransportMuted(0, true);
    real.fake.setUdpStationPort(relay, second.port);
    if (forwarderAhead) {
        const int forwarder = real.fake.addUdpTransport(second.port);
        QVERIFY(forwarder >= 0);
        real.fake.setFirstTransport(forwarder);
    }
    // Not heard, the vehicle would be removed meanwhile.
    QPointer<Vehicle> kept(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(!kept || kept->linkList().contains(second.link), 10000);
    QVERIFY(kept);
    sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 3 * int(kSilenceMsecs) / 1000, 10000);
    QCOMPARE(lost.count(), 0);
    QVERIFY(!vehicle->connectionLost());
    QVERIFY(vehicle->coordinate().distanceTo(north(0)) < 50);

    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QCOMPARE(resultsOf(results, kServoCommand)[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(!resultsOf(results, kServoCommand)[0][4].toBool());
    QVERIFY(commandsOn(real.fake, kServoCommand, relay) > 0);
    QVERIFY(vehicle->coordinate().distanceTo(north(0)) < 50);
    if (other) {
        QCOMPARE(commandsOn(other->fake, kServoCommand, 0), 0);
        other->fake.stopTelemetry();
    }
    real.fake.stopTelemetry();
}

// A relay copies the vehicle's frames on its link from a port of its own, and is proven one
// of the vehicle's senders. The vehicle falls silent and is removed. When it speaks again,
// the relay's output goes to the second link, and a forwarder on the vehicle's link, none
// of its senders, gets each frame in first: the relay is still the vehicle's own sender, so
// the vehicle is made again from it on the second link, and what is meant for it goes to the
// relay, never to the forwarder.
void VehicleSendersOverLinksTest::removedThenItsPathHeardOnAnotherLinkBehindAForwarder()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);

    const int relay = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(relay >= 0);
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 3 * int(kSilenceMsecs) / 1000, 10000);

    // The operator connects the vehicle's link again.
    LinkInterface* shared = removedThenItsLinkBack(station, real.fake);
    QVERIFY(shared);
    real.fake.setTransportMuted(0, true);
    real.fake.setUdpStationPort(relay, second.port);
    const int forwarder = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(forwarder >= 0);
    real.fake.setFirstTransport(forwarder);
    real.fake.setMuted(false);

    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid(), 10000);
    QVERIFY(vehicle->linkList().contains(second.link));
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QCOMPARE(resultsOf(results, kServoCommand)[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(commandsOn(real.fake, kServoCommand, relay) > 0);
    // Nothing at all went to the forwarder, from the vehicle's first requests on.
    int toForwarder = 0;
    for (const FakeVehicle::ReceivedCommand& received : real.fake.receivedCommands()) {
        toForwarder += received.transport == forwarder ? 1 : 0;
    }
    QCOMPARE(toForwarder, 0);
    // Made again from its own sender: the operator is not told it may be another aircraft.
    QVERIFY2(f.host.appMessages.filter(QStringLiteral("is made again from")).isEmpty(),
             qPrintable(f.host.appMessages.join(QLatin1Char('\n'))));
    QVERIFY(vehicle->coordinate().distanceTo(north(0)) < 50);
    real.fake.stopTelemetry();
}

// A relay copies the vehicle's frames on the second link and is proven one of its senders
// there. The vehicle falls silent and is removed; the operator connects both links again,
// and an aircraft with its id 200 m north on the vehicle's link makes it again, as a
// stand-in. Then the relay's output goes to the vehicle's link, and a forwarder on the
// second link, which the vehicle has not joined again (nothing of its own spoke there),
// gets each frame in first: the relay is still the vehicle's own sender, so its frames are
// the vehicle's at once, the stand-in is another aircraft from then on and its position is
// not shown, and what is meant for the vehicle goes to the relay, never to the stand-in.
void VehicleSendersOverLinksTest::madeAgainFromAStandInItsPathSpeaksBehindAForwarderElsewhere()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    auto second = std::make_unique<SecondLink>(f);
    QVERIFY(second->link);

    const int relay = real.fake.addUdpTransport(second->port);
    QVERIFY(relay >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(station.vehicle->linkList().contains(second->link), 10000);
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 3 * int(kSilenceMsecs) / 1000, 10000);

    // The operator connects both links again.
    LinkInterface* shared = removedThenBothLinksAnew(station, real.fake, second);
    QVERIFY(shared);

    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    const int nearTransport = near.fake.addUdpTransport(station.stationPort);
    QVERIFY(nearTransport >= 0);
    near.start();
    QPointer<Vehicle> vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(0.2)) < 100, 10000);
    QVERIFY(!vehicle->linkList().contains(second->link));

    // The vehicle's position reports alone (no heartbeat of the forwarder's joins the second
    // link meanwhile), each on the second link first: the relay's copy leaves once the
    // station has the forwarder's. The relay passes on nothing else for now (no answer of
    // the vehicle's to a request the station sent there).
    real.fake.stopHeartbeats();
    real.fake.stopTelemetry();
    real.fake.setTransportMuted(0, true);
    real.fake.setUdpStationPort(relay, station.stationPort);
    real.fake.setTransportMuted(relay, true);
    const int relaySocket = real.fake.udpSocketDescriptor(relay);
    QVERIFY(relaySocket >= 0);
    const int forwarder = real.fake.addUdpTransport(second->port);
    QVERIFY(forwarder >= 0);
    real.fake.setMuted(false);
    QObject context;
    QByteArray onItsWay;
    LinkInterface* const secondLink = second->link;
    const quint16 stationPort = station.stationPort;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&](LinkInterface* link, mavlink_message_t message) {
        if (link == secondLink && message.sysid == 1 && !onItsWay.isEmpty()) {
            sendDatagramFrom(relaySocket, stationPort, onItsWay);
            onItsWay.clear();
        }
    });
    QTimer speaker;
    speaker.setInterval(50);
    uint32_t bootMsecs = 1000;
    connect(&speaker, &QTimer::timeout, &context, [&]() {
        if (!onItsWay.isEmpty()) {
            return;
        }
        mavlink_message_t m;
        mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &m, bootMsecs += 50, latNorth(0), kLonE7, 488500, 10000, 0, 0, 0, 0);
        real.fake.finalize(m);
        onItsWay = FakeVehicle::frame(m);
        real.fake.sendBytesOn(forwarder, onItsWay);
    });
    speaker.start();
    QTRY_VERIFY2_WITH_TIMEOUT(vehicle && vehicle->coordinate().distanceTo(north(0)) < 50,
                              qPrintable(QString::number(vehicle ? vehicle->coordinate().distanceTo(north(0)) : -1)), 5000);
    QCOMPARE(f.manager.getVehicleById(1), vehicle.data());
    // The stand-in goes on reporting: the vehicle's own position is what is shown.
    const double shown = shownFromOwnWhileStandInReports(vehicle, near, 20);
    QVERIFY2(shown >= 0 && shown < 50, qPrintable(QString::number(shown)));

    // The relay passes the vehicle's answers on again.
    real.fake.setTransportMuted(relay, false);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QCOMPARE(resultsOf(results, kServoCommand)[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(commandsOn(real.fake, kServoCommand, relay) > 0);
    QCOMPARE(commandsOn(real.fake, kServoCommand, forwarder), 0);
    QCOMPARE(near.fake.commandCount(kServoCommand), 0);
    speaker.stop();
    near.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::madeAgainItsPathHeardInACopyBeforeTheMakersHeartbeat_data()
{
    QTest::addColumn<bool>("refusedForAnotherType");    // the vehicle's link, before its frames come there
    QTest::newRow("behind a forwarder") << false;
    QTest::newRow("behind a forwarder, on a link refused for another vehicle type") << true;
}

// A relay copies the vehicle's frames on the second link and is proven one of its senders
// there. The vehicle, disarmed in stabilized mode, falls silent and is removed; the operator
// connects both links again. An aircraft with its id 200 m north on the second link makes
// it again (a heartbeat and a position, nothing more for now). Before that aircraft's next
// heartbeat, the vehicle, armed in position mode now, speaks on its own link: the relay's
// output goes there, and a forwarder, none of the vehicle's senders, gets the vehicle's
// heartbeat in first (on a link refused just before for an aircraft of another type, or
// not). The relay's copy is the vehicle's own heartbeat: the station shows it armed in
// position mode, not the blank state of a vehicle no heartbeat of its own has reached.
void VehicleSendersOverLinksTest::madeAgainItsPathHeardInACopyBeforeTheMakersHeartbeat()
{
    QFETCH(bool, refusedForAnotherType);
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Aircraft& real = station.real;
    auto second = std::make_unique<SecondLink>(f);
    QVERIFY(second->link);

    const int relay = real.fake.addUdpTransport(second->port);
    QVERIFY(relay >= 0);
    const quint16 relayPort = real.fake.udpLocalPort(relay);
    const auto relayProven = [&station, relayPort]() {
        for (const AutopilotSenders::Identity& identity : station.vehicle->senderIdentities()) {
            if (identity.linkName == QLatin1String("Link2") && UDPLink::sourcePort(identity.source) == relayPort) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(relayProven(), 10000);

    // The operator connects both links again.
    LinkInterface* shared = removedThenBothLinksAnew(station, real.fake, second);
    QVERIFY(shared);

    // ---- made again from the aircraft 200 m north, on the second link ----
    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    QVERIFY(near.fake.addUdpTransport(second->port) >= 0);
    near.fake.sendMessage(near.fake.heartbeat(kCustom, kStabilized));
    mavlink_message_t position;
    mavlink_msg_global_position_int_pack_chan(1, 1, MAVLINK_COMM_0, &position, 1000, latNorth(0.2), kLonE7, 488500, 10000, 0, 0, 0, 0);
    near.fake.finalize(position);
    near.fake.sendMessage(position);
    QPointer<Vehicle> vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    // It answers nothing, and sends no heartbeat, from here on.
    near.fake.setMuted(true);

    if (refusedForAnotherType) {
        Aircraft plane(MAV_TYPE_FIXED_WING, MAV_AUTOPILOT_PX4, 0.5, false);
        QVERIFY(plane.fake.addUdpTransport(station.stationPort) >= 0);
        plane.fake.sendMessage(plane.fake.heartbeat(kCustom, kStabilized));
        QTRY_VERIFY_WITH_TIMEOUT(f.protocol.separateSystemOnLink(shared, 1), 10000);
    }
    QVERIFY(!vehicle->containsLink(shared));

    // ---- the vehicle's heartbeat: by the forwarder, then by the relay ----
    real.fake.stopHeartbeats();
    real.fake.stopTelemetry();
    real.fake.setUdpStationPort(relay, station.stationPort);
    const int relaySocket = real.fake.udpSocketDescriptor(relay);
    const int forwarder = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(relaySocket >= 0 && forwarder >= 0);
    const int forwarderSocket = real.fake.udpSocketDescriptor(forwarder);
    QVERIFY(forwarderSocket >= 0);
    real.fake.setArmed(true);
    const QByteArray heartbeat = FakeVehicle::frame(real.fake.heartbeat(kCustom, kPosition));
    bool forwarded = false;
    QObject context;
    connect(&f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo, &context, [&forwarded, shared](LinkInterface* link, int id, int, int, int) {
        forwarded = forwarded || (link == shared && id == 1);
    });
    sendDatagramFrom(forwarderSocket, station.stationPort, heartbeat);
    QTRY_VERIFY_WITH_TIMEOUT(forwarded, 5000);
    sendDatagramFrom(relaySocket, station.stationPort, heartbeat);
    QTRY_VERIFY2_WITH_TIMEOUT(vehicle && vehicle->armed() && vehicle->customMode() == kPosition,
                              qPrintable(vehicle ? QStringLiteral("armed %1, mode %2").arg(vehicle->armed()).arg(vehicle->customMode() >> 16)
                                                 : QStringLiteral("no vehicle")),
                              5000);
    QCOMPARE(f.manager.getVehicleById(1), vehicle.data());
    QVERIFY(vehicle->containsLink(shared));
}

// A vehicle on the ground whose second radio on the second link has brought copies of some
// of its frames, too few yet to prove it, falls silent and is removed: the station closes
// both links, and they are connected again. The vehicle is made again from its own radio,
// and its second radio brings a few copies more: those before the removal count with them,
// and the second radio is one of the vehicle's own senders, as it would have been had the
// vehicle stayed.
void VehicleSendersOverLinksTest::secondRadiosCopiesCountOverARemoval()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    FakeVehicle& fake = station.real.fake;
    SecondLink second(f);
    QVERIFY(second.link);
    const int radio = fake.addUdpTransport(second.port);
    QVERIFY(radio >= 0);
    fake.setTransportMuted(radio, true);
    // Frames of the vehicle that reach both links, the radio's copy of each just after the
    // station took it on the vehicle's link, the next once the second link (which only the
    // radio sends to) took the copy.
    qint64 radioSent = 0;
    qint64 radioTaken = 0;
    const auto takenOn = [&radioTaken](LinkInterface* link) {
        connect(link, &LinkInterface::bytesReceived, link, [&radioTaken](LinkInterface*, const QByteArray& bytes) { radioTaken += bytes.size(); });
    };
    const auto copied = [&f, &fake, radio, &radioSent, &radioTaken](int frames) {
        for (int i = 0; i < frames; i++) {
            mavlink_message_t message;
            mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_0, &message, uint32_t(i), 0.01f, 0.02f, 0.03f, 0, 0, 0);
            fake.finalize(message);
            bool taken = false;
            const QMetaObject::Connection watch = connect(&f.protocol, &MAVLinkProtocol::messageReceived, &f.protocol,
                                                          [&taken, seq = message.seq](LinkInterface*, const mavlink_message_t& received) {
                                                              taken = taken || (received.msgid == MAVLINK_MSG_ID_ATTITUDE && received.seq == seq);
                                                          });
            fake.sendMessageOn(0, message);
            WAIT_UNTIL(taken, 5000);
            disconnect(watch);
            fake.setTransportMuted(radio, false);
            fake.sendMessageOn(radio, message);
            fake.setTransportMuted(radio, true);
            radioSent += FakeVehicle::frame(message).size();
            WAIT_UNTIL(radioTaken == radioSent, 5000);
            if (!taken || radioTaken != radioSent) {
                return false;
            }
        }
        return true;
    };
    const auto radioIsOwn = [&f]() { return ownSenderOnLink2(f); };
    constexpr int kBefore = AutopilotSenders::kCopyMinFrames - 6;
    takenOn(second.link);
    QVERIFY(copied(kBefore));
    QTRY_VERIFY_WITH_TIMEOUT(station.vehicle->linkList().contains(second.link), 10000);
    QVERIFY(!radioIsOwn());

    // ---- removed; both links connected again ----
    LinkInterface* shared = nullptr;
    LinkInterface* secondAgain = nullptr;
    QVERIFY(removedThenBothLinksBack(station, fake, second, shared, secondAgain));
    takenOn(secondAgain);
    fake.setMuted(false);
    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(shared)), station.realPort);

    // ---- a few copies more: fewer than prove a sender afresh, enough with those before ----
    QVERIFY(copied(AutopilotSenders::kCopyMinFrames - kBefore + 4));
    QTRY_VERIFY2_WITH_TIMEOUT(radioIsOwn(), qPrintable(f.host.appMessages.join(QLatin1Char('\n'))), 10000);
    QVERIFY(vehicle->linkList().contains(secondAgain));
    QVERIFY(f.host.appMessages.filter(QStringLiteral("Link2")).isEmpty());
    fake.stopTelemetry();
}


// The vehicle on the ground, its second radio on the second link (a copy of each of its
// frames: one of its own senders there); another aircraft with its id, 75 km away, speaks
// on the second link too. The vehicle falls silent and is removed (the station closes both
// links; they are connected again): the far aircraft goes on there, is refused, and then
// sends only its heartbeats. An aircraft 200 m north makes the vehicle again on the second
// link and stops. The far aircraft's last report lay beyond reach: what is meant for the
// vehicle never goes to it, though it has reported nothing to the vehicle made again.
void VehicleSendersOverLinksTest::madeAgainBesideASenderFarBeforeTheRemoval()
{
    constexpr int kTries = 3;
    Station station(false);
    station.f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    FakeVehicle& fake = station.real.fake;
    SecondLink second(f);
    QVERIFY(second.link);
    const int radio = fake.addUdpTransport(second.port);
    QVERIFY(radio >= 0);
    const auto radioIsOwn = [&f]() { return ownSenderOnLink2(f); };
    QTRY_VERIFY_WITH_TIMEOUT(radioIsOwn(), 15000);

    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, false);
    QVERIFY(far.fake.addUdpTransport(second.port) >= 0);
    far.start();
    const int farSent = far.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(far.fake.telemetrySent() > farSent + 20, 10000);

    // ---- removed; both links connected again, the far aircraft refused there ----
    LinkInterface* shared = nullptr;
    LinkInterface* secondAgain = nullptr;
    QVERIFY(removedThenBothLinksBack(station, fake, second, shared, secondAgain));
    QTRY_VERIFY2_WITH_TIMEOUT(!f.host.appMessages.filter(QStringLiteral("reports a position 75.0 km")).isEmpty(),
                              qPrintable(f.host.appMessages.join(QLatin1Char('\n'))), 10000);
    far.fake.stopTelemetry();
    far.fake.startHeartbeats(200);

    // ---- made again from a near aircraft on the second link, which stops ----
    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, false);
    QVERIFY(near.fake.addUdpTransport(second.port) >= 0);
    near.start();
    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().isValid() && vehicle->coordinate().distanceTo(north(0.2)) < 100, 10000);
    near.fake.stopTelemetry();
    near.fake.stopHeartbeats();
    // The far aircraft's heartbeats alone there (five a second) for twice the silence bound:
    // it may stand in, but for where it was last heard from.
    int beats = 0;
    const QMetaObject::Connection counting = connect(
        &f.protocol, &MAVLinkProtocol::vehicleHeartbeatInfo, this, [&beats, secondAgain](LinkInterface* link, int id, int component, int, int) {
            beats += (link == secondAgain && id == 1 && component == MAV_COMP_ID_AUTOPILOT1) ? 1 : 0;
        });
    const auto done = qScopeGuard([&counting]() { disconnect(counting); });
    QTRY_VERIFY_WITH_TIMEOUT(beats >= 3 + 2 * 5 * int(kSilenceMsecs) / 1000, 10000);
    QCOMPARE(f.manager.getVehicleById(1), vehicle);

    // ---- what is meant for the vehicle: never to the far aircraft ----
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoOrRequest(vehicle, f.protocol, false, kTries));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QCOMPARE(servoOrRequestTries(far.fake, false), 0);
    QCOMPARE(far.fake.messageCount(MAVLINK_MSG_ID_COMMAND_LONG), 0);
    far.fake.stopHeartbeats();
    fake.stopTelemetry();
}

// The vehicle on the ground falls silent and is removed; the operator connects its link
// again, where another aircraft with its id, 200 m north, makes it again. Before that one's
// next heartbeat its socket sends to the second link a while, from 75 km away, then only its
// heartbeats to the vehicle's link again: one sender, whose last report lay beyond reach, so
// it is not followed at that heartbeat (told as at a jump), nothing of it is shown, and what
// is meant for the vehicle does not go to it.
void VehicleSendersOverLinksTest::madeAgainBySenderLastFarOnAnotherLink()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    SecondLink second(f);
    QVERIFY(second.link);
    LinkInterface* shared = removedThenItsLinkBack(station, station.real.fake);
    QVERIFY(shared);

    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, true);
    const int transport = near.fake.addUdpTransport(station.stationPort);
    QVERIFY(transport >= 0);
    QPointer<Vehicle> vehicle;
    QObject context;
    connect(&f.manager, &MultiVehicleManager::vehicleAdded, &context, [&](Vehicle* added) {
        if (vehicle || added->id() != 1) {
            return;
        }
        vehicle = added;
        near.fake.setTelemetryPosition(latNorth(75.0), kLonE7);
        near.fake.setUdpStationPort(transport, second.port);
    });
    near.start();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle, 10000);
    const int sent = near.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->linkList().contains(second.link) && near.fake.telemetrySent() > sent + 10, 10000);
    // Its heartbeats only, none of its positions, to the vehicle's link.
    near.fake.stopTelemetry();
    near.fake.setUdpStationPort(transport, station.stationPort);
    near.fake.startHeartbeats(200);

    QTRY_VERIFY2_WITH_TIMEOUT(f.host.appMessages.filter(QStringLiteral("reports a position 75.0 km")).count() == 1,
                              qPrintable(f.host.appMessages.join(QLatin1Char('\n'))), 10000);
    QVERIFY(vehicle);
    QVERIFY(UDPLink::sourcePort(vehicle->autopilotSource(shared)) != near.fake.udpLocalPort(transport));
    QVERIFY(!vehicle->coordinate().isValid() || vehicle->coordinate().distanceTo(north(75)) > 50000);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 20000);
    QCOMPARE(near.fake.commandCount(kServoCommand), 0);
    near.fake.stopHeartbeats();
}

void VehicleSendersOverLinksTest::pathsCopyAfterAStrangersFrameNumberedBeforeIt_data()
{
    QTest::addColumn<bool>("strangerOnSecondLink");
    QTest::newRow("the other aircraft on the vehicle's link") << false;
    QTest::newRow("the other aircraft on a second link") << true;
}

// A port copies each of the vehicle's frames just after its own, on its link. The vehicle
// says something; before the copy comes, a frame of another aircraft with the vehicle's id,
// numbered by its own sequence just before the vehicle's text. The copy is the vehicle's
// text all the same: the operator reads it once.
void VehicleSendersOverLinksTest::pathsCopyAfterAStrangersFrameNumberedBeforeIt()
{
    QFETCH(bool, strangerOnSecondLink);

    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);

    const int copier = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(copier >= 0);
    // Many more copies than prove a sender the vehicle's path.
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() >= sent + 60, 20000);

    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QStringList texts;
    connect(vehicle, &Vehicle::textMessageReceived, this, [&texts](int, int, int, QString text) { texts.append(text); });

    // The three frames one after the other, nothing of the vehicle's between them.
    mavlink_message_t text;
    mavlink_msg_statustext_pack_chan(1, 1, MAVLINK_COMM_0, &text, MAV_SEVERITY_WARNING, "Wind above limit", 0, 0);
    real.fake.finalize(text);
    mavlink_message_t other;
    mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_0, &other, 5000, 0.5f, 0.2f, 0.3f, 0.f, 0.f, 0.f);
    FakeVehicle::finalize(other, 1, 1, static_cast<uint8_t>(text.seq - 1), false);
    const QByteArray textBytes = FakeVehicle::frame(text);
    real.fake.sendBytesOn(0, textBytes);
    stranger.writeDatagram(FakeVehicle::frame(other), QHostAddress::LocalHost, strangerOnSecondLink ? second.port : station.stationPort);
    real.fake.sendBytesOn(copier, textBytes);

    QTRY_COMPARE_WITH_TIMEOUT(texts.count(), 1, 5000);
    // Whatever else comes meanwhile, the text is not read again.
    const int more = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() >= more + 10, 10000);
    QCOMPARE(texts.count(), 1);
    real.fake.stopTelemetry();
}

QTEST_GUILESS_MAIN(VehicleSendersOverLinksTest)

// The vehicle falls silent; a port with its id speaks on the vehicle's link, heartbeats
// only: it may stand in, and what is meant for the vehicle goes to it beside the vehicle's
// own sender. Its socket then sends to the second link, refused for another aircraft 75 km
// away, and reports from 75 km there: one sender, its last report beyond reach, so what is
// meant for the vehicle reaches the vehicle's own sender alone, every try.
void VehicleSendersOverLinksTest::senderThatMayStandInReportsFarOnARefusedLink()
{
    constexpr int kTries = 3;
    Station station;
    VehicleFixture& f = station.f;
    f.protocol.setCommandTimeouts(20, 300, 600);
    QVERIFY(station.start());
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);

    real.fake.setMuted(true);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->connectionLost(), 10000);
    // The other aircraft goes on speaking on the second link: refused there all along.
    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    QVERIFY(far.fake.addUdpTransport(second.port) >= 0);
    far.start();
    QTRY_VERIFY_WITH_TIMEOUT(!f.host.appMessages.filter(QStringLiteral("link Link2 brings another aircraft with the same system id, 75.0 km away")).isEmpty(),
                             10000);

    // ---- a port on the vehicle's link, heartbeats only: it may stand in ----
    Aircraft other(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    const int transport = other.fake.addUdpTransport(station.stationPort);
    QVERIFY(transport >= 0);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    heartbeatsThenSent(station, other, false, kTries);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(servoOrRequestTries(other.fake, false), kTries);
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);

    // ---- its socket on the second link, reporting from 75 km there ----
    int positions = 0;
    const quint16 otherPort = other.fake.udpLocalPort(transport);
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this,
            [&positions, &second, otherPort](LinkInterface* link, const mavlink_message_t& message) {
                positions += link == second.link && message.msgid == MAVLINK_MSG_ID_GLOBAL_POSITION_INT
                                     && UDPLink::sourcePort(link->receiveSource()) == otherPort
                                 ? 1
                                 : 0;
            });
    other.fake.setUdpStationPort(transport, second.port);
    other.fake.startTelemetry(20);
    QTRY_VERIFY_WITH_TIMEOUT(positions >= 3, 10000);

    // ---- what is meant for the vehicle: to its own sender alone ----
    QVERIFY(sendServoOrRequest(vehicle, f.protocol, false, kTries));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 2, 10000);
    QCOMPARE(servoOrRequestTries(real.fake, false), 2 * kTries);
    QCOMPARE(servoOrRequestTries(other.fake, false), kTries);
    QVERIFY(vehicle->connectionLost());
    QVERIFY(!vehicle->linkList().contains(second.link));
    QCOMPARE(far.fake.commandCount(kServoCommand), 0);
    other.fake.stopTelemetry();
    far.fake.stopTelemetry();
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::copierShortOfProofWhenTheVehiclesLinkIsDisconnected_data()
{
    QTest::addColumn<bool>("copyFirst");
    QTest::newRow("each copy just after the vehicle's frame") << false;
    QTest::newRow("each copy just before the vehicle's frame") << true;
}

// A router copies the vehicle's frames to the second link; fewer of them than prove it a
// path have come when the operator disconnects the vehicle's link. The vehicle's frames go
// on over the second link alone: it is heard on there, one of its own senders (told once at
// most, naming it), no stand-in followed; its command is answered there, its position is its
// own, and it is not removed.
void VehicleSendersOverLinksTest::copierShortOfProofWhenTheVehiclesLinkIsDisconnected()
{
    QFETCH(bool, copyFirst);

    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    QSignalSpy senderChanges(vehicle, &Vehicle::autopilotSenderChanged);
    QSignalSpy removed(&f.manager, &MultiVehicleManager::vehicleRemoved);

    const int copy = real.fake.addUdpTransport(second.port);
    QVERIFY(copy >= 0);
    if (copyFirst) {
        real.fake.setFirstTransport(copy);
    } else {
        real.fake.setUdpPacing(copy, 10);
    }
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->linkList().contains(second.link), 10000);
    // About 12 of the vehicle's frames more on both links: fewer than prove a sender.
    int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() >= sent + 8, 10000);

    // ---- the operator disconnects the vehicle's link ----
    f.linkManager.disconnectLink(station.link);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->linkList().contains(station.link), 10000);
    sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 4 * int(kSilenceMsecs) / 1000, 20000);
    QCOMPARE(removed.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    QCOMPARE(vehicle->priorityLink(), second.link);
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QCOMPARE(resultsOf(results, kServoCommand)[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(!resultsOf(results, kServoCommand)[0][4].toBool());
    QVERIFY(commandsOn(real.fake, kServoCommand, copy) > 0);
    QCOMPARE(senderChanges.count(), 0);
    const QString copyText = senderText(real.fake.udpLocalPort(copy));
    QVERIFY2(countContaining(f.host.messages, QStringLiteral("is now heard from"))
                 == countContaining(f.host.messages, QStringLiteral("is now heard from %1").arg(copyText))
                 && countContaining(f.host.messages, QStringLiteral("is now heard from")) <= 1,
             qPrintable(messageTexts(f.host.messages)));
    QVERIFY2(f.host.appMessages.filter(copyText).isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 50, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::copierAheadButForTheHeartbeats_data()
{
    QTest::addColumn<bool>("onSecondLink");
    QTest::newRow("on the vehicle's link") << false;
    QTest::newRow("on the second link") << true;
}

// A port copies each of the vehicle's frames and gets it in just before the vehicle's own
// sender, all but the heartbeats, whose copies come only after the vehicle's own. Before it
// is proven a path, and after: the vehicle's position and state are its own, its command is
// answered, and what is meant for the vehicle reaches its own sender; nothing is told of the
// copier. The vehicle's own sender falls silent: the copier carries it on, its command
// answered there, with no stand-in.
void VehicleSendersOverLinksTest::copierAheadButForTheHeartbeats()
{
    QFETCH(bool, onSecondLink);

    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    std::unique_ptr<SecondLink> second;
    if (onSecondLink) {
        second = std::make_unique<SecondLink>(f);
        QVERIFY(second->link);
    }
    QSignalSpy senderChanges(vehicle, &Vehicle::autopilotSenderChanged);
    QSignalSpy lost(vehicle, &Vehicle::connectionLostChanged);

    // The heartbeats from here on: the vehicle's own first, then the copier's.
    real.fake.stopHeartbeats();
    const int copier = real.fake.addUdpTransport(onSecondLink ? second->port : station.stationPort);
    QVERIFY(copier >= 0);
    real.fake.setFirstTransport(copier);
    QTimer heartbeats;
    beatOnTwo(heartbeats, real, copier);

    // At once, before the copier can be proven: the command reaches the vehicle's own sender.
    QSignalSpy results(vehicle, &Vehicle::mavCommandResult);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 1, 10000);
    QCOMPARE(resultsOf(results, kServoCommand)[0][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(!resultsOf(results, kServoCommand)[0][4].toBool());
    QVERIFY(commandsOn(real.fake, kServoCommand, 0) > 0);
    if (onSecondLink) {
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->linkList().contains(second->link), 10000);
    }
    int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 3 * int(kSilenceMsecs) / 1000, 10000);
    QCOMPARE(lost.count(), 0);
    QVERIFY(vehicle->armed());
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 50, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    const QString copierText = senderText(real.fake.udpLocalPort(copier));
    QVERIFY2(f.host.appMessages.filter(copierText).isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));

    // ---- the vehicle's own sender falls silent: the copier carries it on ----
    real.fake.setTransportMuted(0, true);
    sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() > sent + 20 * 3 * int(kSilenceMsecs) / 1000, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 5000);
    QVERIFY(sendServoCommand(vehicle));
    QTRY_COMPARE_WITH_TIMEOUT(resultsOf(results, kServoCommand).count(), 2, 10000);
    QCOMPARE(resultsOf(results, kServoCommand)[1][3].toInt(), int(MAV_RESULT_ACCEPTED));
    QVERIFY(!resultsOf(results, kServoCommand)[1][4].toBool());
    QVERIFY(commandsOn(real.fake, kServoCommand, copier) > 0);
    QCOMPARE(senderChanges.count(), 0);
    QVERIFY2(f.host.appMessages.filter(copierText).isEmpty(), qPrintable(f.host.appMessages.join(QLatin1Char('|'))));
    QVERIFY2(countContaining(f.host.messages, QStringLiteral("is now heard from")) == 0, qPrintable(messageTexts(f.host.messages)));
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 50, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    heartbeats.stop();
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::framesOfACopierAheadNotWeighedYetTakenOnce_data()
{
    QTest::addColumn<int>("messageId");
    QTest::newRow("console output") << int(MAVLINK_MSG_ID_SERIAL_CONTROL);
    QTest::newRow("streamed log data") << int(MAVLINK_MSG_ID_LOGGING_DATA);
}

// A port on the vehicle's link copies each of its frames and gets it in just before the
// vehicle's own sender, all but the heartbeats (their copies come after the vehicle's own):
// it has sent no heartbeat of its own yet. A frame of the vehicle's that comes over both (the
// console's output, a piece of the streamed log) is the vehicle's once: the console shows it
// once, the log takes it once.
void VehicleSendersOverLinksTest::framesOfACopierAheadNotWeighedYetTakenOnce()
{
    QFETCH(int, messageId);

    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    int taken = 0;
    countTakenOnce(this, vehicle, taken);

    real.fake.stopHeartbeats();
    const int copier = real.fake.addUdpTransport(station.stationPort);
    QVERIFY(copier >= 0);
    real.fake.setFirstTransport(copier);
    QTimer heartbeats;
    beatOnTwo(heartbeats, real, copier);

    mavlink_message_t message = frameTakenOnce(messageId);
    real.fake.finalize(message);
    const uint8_t sequence = message.seq;
    // The vehicle's own sender's frames after this one: its copy of this one came before them.
    int ownAfter = 0;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this,
            [&ownAfter, &station, sequence](LinkInterface* link, const mavlink_message_t& received) {
                const uint8_t ahead = uint8_t(received.seq - sequence);
                ownAfter += link == station.link && received.sysid == 1 && received.compid == MAV_COMP_ID_AUTOPILOT1 && ahead >= 1
                                    && ahead < 128 && UDPLink::sourcePort(link->receiveSource()) == station.realPort
                                ? 1
                                : 0;
            });
    real.fake.sendMessage(message);
    QTRY_VERIFY_WITH_TIMEOUT(taken >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ownAfter >= 1, 10000);
    QCOMPARE(taken, 1);
    QVERIFY2(vehicle->coordinate().distanceTo(north(0)) < 50, qPrintable(QString::number(vehicle->coordinate().distanceTo(north(0)))));
    heartbeats.stop();
    real.fake.stopTelemetry();
}

void VehicleSendersOverLinksTest::frameFirstOnALinkNotJoinedTakenOnce_data()
{
    QTest::addColumn<int>("messageId");
    QTest::newRow("a status text") << int(MAVLINK_MSG_ID_STATUSTEXT);
    QTest::newRow("console output") << int(MAVLINK_MSG_ID_SERIAL_CONTROL);
}

// The vehicle has a radio on each of two links. A forwarder passes its frames on to a third
// link, which the vehicle has not joined, and one of them gets in there first; then the
// vehicle's radios bring it, on the first link and on the second. It is the vehicle's frame
// once: told once, however many of the vehicle's links bring it after.
void VehicleSendersOverLinksTest::frameFirstOnALinkNotJoinedTakenOnce()
{
    QFETCH(int, messageId);

    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    SecondLink second(f);
    QVERIFY(second.link);
    const int radio = real.fake.addUdpTransport(second.port);
    QVERIFY(radio >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->linkList().contains(second.link), 10000);
    // The second radio's copies prove it the vehicle's.
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(second.link)), real.fake.udpLocalPort(radio), 20000);

    // The vehicle's heartbeats from here on come from its two radios alone.
    real.fake.stopHeartbeats();
    real.fake.stopTelemetry();
    QTimer heartbeats;
    beatOnTwo(heartbeats, real, radio);
    const quint16 thirdPort = freePort();
    LinkInterface* third = thirdPort ? f.addUdpLink(QStringLiteral("Link3"), freePort(), false, thirdPort) : nullptr;
    QVERIFY(third);
    QTRY_VERIFY_WITH_TIMEOUT(third->isConnected(), 5000);
    const int forwarder = real.fake.addUdpTransport(thirdPort);
    QVERIFY(forwarder >= 0);
    QVERIFY(!vehicle->linkList().contains(third));

    int taken = 0;
    countTakenOnce(this, vehicle, taken);
    mavlink_message_t message = frameTakenOnce(messageId);
    real.fake.finalize(message);
    const QByteArray bytes = FakeVehicle::frame(message);
    // Each copy leaves once the station has taken the one before.
    QHash<LinkInterface*, int> brought;
    QObject watch;
    const QList<QPair<int, LinkInterface*>> copies{ { forwarder, third }, { 0, station.link }, { radio, second.link } };
    for (const QPair<int, LinkInterface*>& copy : copies) {
        connect(copy.second, &LinkInterface::bytesReceived, &watch, [&brought](LinkInterface* link, const QByteArray&) { brought[link]++; });
    }
    int heard = 0;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &watch, [&heard](LinkInterface*, const mavlink_message_t& received) {
        heard += received.sysid == 1 && received.msgid == MAVLINK_MSG_ID_HEARTBEAT ? 1 : 0;
    });
    heartbeats.stop();
    for (const QPair<int, LinkInterface*>& copy : copies) {
        const int before = brought.value(copy.second);
        real.fake.sendBytesOn(copy.first, bytes);
        QTRY_VERIFY_WITH_TIMEOUT(brought.value(copy.second) > before, 5000);
    }
    heartbeats.start(200);
    QTRY_VERIFY_WITH_TIMEOUT(taken >= 1, 5000);
    const int before = heard;
    QTRY_VERIFY_WITH_TIMEOUT(heard >= before + 4, 5000);
    QCOMPARE(taken, 1);
    QVERIFY(!vehicle->connectionLost());
    heartbeats.stop();
}

// The vehicle on the ground falls silent and is removed; the operator connects its link
// again ("shared"), and another aircraft with its id, 200 m north, makes it again on the
// second link. Before that one's next heartbeat there its socket sends to the vehicle's
// link: the vehicle joins that link on its heartbeats, and what is meant for the vehicle
// there goes to the vehicle's own sender alone (quiet now), not to every peer of the link.
void VehicleSendersOverLinksTest::madeAgainItsMakerHeardFirstOnTheVehiclesLink()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    SecondLink second(f);
    QVERIFY(second.link);
    LinkInterface* shared = removedThenItsLinkBack(station, station.real.fake);
    QVERIFY(shared);

    Aircraft near(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.2, true);
    const int transport = near.fake.addUdpTransport(second.port);
    QVERIFY(transport >= 0);
    QPointer<Vehicle> vehicle;
    QObject context;
    connect(&f.manager, &MultiVehicleManager::vehicleAdded, &context, [&](Vehicle* added) {
        if (vehicle || added->id() != 1) {
            return;
        }
        vehicle = added;
        near.fake.setUdpStationPort(transport, station.stationPort);
    });
    near.start();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle && vehicle->linkList().contains(shared), 10000);

    mavlink_message_t command;
    mavlink_msg_command_long_pack_chan(f.protocol.getSystemId(), MAVLinkProtocol::kGcsComponentId, shared->mavlinkChannel(), &command, 1,
                                       MAV_COMP_ID_AUTOPILOT1, kServoCommand, 0, 5, 1500, 0, 0, 0, 0, 0);
    QVERIFY(vehicle->sendMessageToVehicle(shared, command));
    QTRY_COMPARE_WITH_TIMEOUT(station.real.fake.commandCount(kServoCommand), 1, 10000);
    QCOMPARE(near.fake.commandCount(kServoCommand), 0);
    near.fake.stopTelemetry();
    near.fake.stopHeartbeats();
}

// The vehicle is gone. Another aircraft with its id, 75 km away, sends heartbeats only on the
// second link, then its positions on the vehicle's link (refused there), and stops for longer
// than the silence bound. It speaks on the second link again, from the same socket, first
// with heartbeats only: it waits there as one heard first now, is weighed at its first
// position and refused; no vehicle is made of it, and no request meant for the vehicle
// reaches it.
void VehicleSendersOverLinksTest::madeAgainNotFromASenderQuietSinceItWasHeld()
{
    Station station(false);
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    SecondLink second(f);
    QVERIFY(second.link);
    WAIT_UNTIL(second.link->isConnected(), 5000);
    QVERIFY(second.link->isConnected());
    LinkInterface* shared = removedThenItsLinkBack(station, station.real.fake);
    QVERIFY(shared);
    QSignalSpy added(&f.manager, &MultiVehicleManager::vehicleAdded);
    QSignalSpy onSecond(second.link, &LinkInterface::bytesReceived);

    Aircraft far(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 75.0, true);
    const int transport = far.fake.addUdpTransport(second.port);
    QVERIFY(transport >= 0);
    far.fake.startHeartbeats(200);
    QTRY_VERIFY_WITH_TIMEOUT(onSecond.count() > 0, 10000);
    far.fake.setUdpStationPort(transport, station.stationPort);
    far.fake.startTelemetry(20);
    const QString refused = QStringLiteral("reports a position 75.0 km");
    QTRY_VERIFY2_WITH_TIMEOUT(f.host.appMessages.filter(refused).count() == 1, qPrintable(f.host.appMessages.join(QLatin1Char('\n'))),
                              10000);
    far.fake.stopTelemetry();
    far.fake.stopHeartbeats();
    QElapsedTimer quiet;
    quiet.start();
    QTRY_VERIFY_WITH_TIMEOUT(quiet.elapsed() > 3 * kSilenceMsecs, 10000);
    const int requests = far.fake.commandCount(MAV_CMD_REQUEST_MESSAGE);

    onSecond.clear();
    far.fake.setUdpStationPort(transport, second.port);
    far.fake.startHeartbeats(200);
    QTRY_VERIFY_WITH_TIMEOUT(onSecond.count() > 0 || added.count() > 0, 10000);
    far.fake.startTelemetry(20);
    QTRY_VERIFY2_WITH_TIMEOUT(f.host.appMessages.filter(refused).count() == 2 || added.count() > 0,
                              qPrintable(f.host.appMessages.join(QLatin1Char('\n'))), 10000);
    QCOMPARE(added.count(), 0);
    QCOMPARE(f.host.appMessages.filter(refused).filter(QStringLiteral("on link Link2")).count(), 1);
    QCOMPARE(far.fake.commandCount(MAV_CMD_REQUEST_MESSAGE), requests);
    far.fake.stopTelemetry();
    far.fake.stopHeartbeats();
}

// The vehicle's link carries as many vehicles as a link makes from heartbeats alone: the
// vehicle is made from its first frame after its heartbeat, and its next heartbeat is long
// in coming. A relay passes each of its frames on to the second link meanwhile: the vehicle
// joins that link on the copies, before its run begins. Another sender with its id speaks
// there too: what is meant for the vehicle on the second link goes to no sender not proven
// its own (the relay is not yet), never to every peer of the link, the stranger too.
void VehicleSendersOverLinksTest::pathsCopiesBeforeTheFirstHeartbeat()
{
    VehicleFixture f{ kSilenceMsecs };
    const quint16 stationPort = freePort();
    QVERIFY(stationPort);
    Aircraft real(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0.0, false);
    const int realTransport = real.fake.addUdpTransport(0);
    QVERIFY(realTransport >= 0);
    const quint16 realPort = real.fake.udpLocalPort(realTransport);
    LinkInterface* shared = f.addUdpLink(QStringLiteral("shared"), realPort, false, stationPort);
    QVERIFY(shared);
    std::vector<std::unique_ptr<FakeVehicle>> crowd;
    QVERIFY(crowdOn(f, stationPort, crowd));
    SecondLink second(f);
    QVERIFY(second.link);
    WAIT_UNTIL(second.link->isConnected(), 5000);
    QVERIFY(second.link->isConnected());

    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    FakeVehicle relay(1, 1);
    relay.setDefaultCommandRule(silent);
    const int relayTransport = relay.addUdpTransport(second.port);
    QVERIFY(relayTransport >= 0);
    QObject context;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&](LinkInterface* link, const mavlink_message_t& message) {
        if (link == shared && message.sysid == 1 && UDPLink::sourcePort(link->receiveSource()) == realPort) {
            relay.sendBytesOn(relayTransport, FakeVehicle::frame(message));
        }
    });

    // One heartbeat now, the next a minute later.
    real.fake.startHeartbeats(60000);
    real.fake.startTelemetry(20);
    Vehicle* vehicle = f.waitForVehicle(1, 10000);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->linkList().contains(second.link), 10000);

    FakeVehicle stranger(1, 1);
    stranger.setDefaultCommandRule(silent);
    const int strangerTransport = stranger.addUdpTransport(second.port);
    QVERIFY(strangerTransport >= 0);
    const quint16 strangerPort = stranger.udpLocalPort(strangerTransport);
    bool strangerHeard = false;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, &context, [&](LinkInterface* link, const mavlink_message_t&) {
        strangerHeard = strangerHeard || (link == second.link && UDPLink::sourcePort(link->receiveSource()) == strangerPort);
    });
    mavlink_message_t attitude;
    mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_0, &attitude, 5000, 0.3f, 0.2f, 0.1f, 0, 0, 0);
    stranger.finalize(attitude);
    stranger.sendMessageOn(strangerTransport, attitude);
    QTRY_VERIFY_WITH_TIMEOUT(strangerHeard, 10000);

    mavlink_message_t command;
    mavlink_msg_command_long_pack_chan(f.protocol.getSystemId(), MAVLinkProtocol::kGcsComponentId, second.link->mavlinkChannel(), &command, 1,
                                       MAV_COMP_ID_AUTOPILOT1, kServoCommand, 0, 5, 1500, 0, 0, 0, 0, 0);
    QVERIFY(vehicle->sendMessageToVehicle(second.link, command));
    // Then a command to every system on the link, after it on the same socket: once the
    // stranger has that, it would have had the vehicle's before.
    mavlink_message_t everyone;
    mavlink_msg_command_long_pack_chan(f.protocol.getSystemId(), MAVLinkProtocol::kGcsComponentId, second.link->mavlinkChannel(), &everyone, 0,
                                       0, MAV_CMD_DO_SET_RELAY, 0, 0, 1, 0, 0, 0, 0, 0);
    QVERIFY(f.protocol.sendMessageOnLink(second.link, everyone));
    QTRY_COMPARE_WITH_TIMEOUT(stranger.commandCount(MAV_CMD_DO_SET_RELAY), 1, 10000);
    QCOMPARE(stranger.commandCount(kServoCommand), 0);
    real.fake.stopTelemetry();
    real.fake.stopHeartbeats();
    for (auto& fake : crowd) {
        fake->stopTelemetry();
        fake->stopHeartbeats();
    }
}

#include "tst_VehicleSendersOverLinks.moc"

// The vehicle heard over its own port and three copiers, proven its paths. Another aircraft
// with its id on the vehicle's link sends one heartbeat in three byte for byte as the
// vehicle's next one, under the same number, just before the vehicle's (the two alike in
// state, their numbers met); its other frames numbered by its own sequence. The vehicle's
// port and each copier copy each alike heartbeat: one of its frames copied each time, a
// third of them: it is no path, and what is meant for the vehicle never reaches it.
void VehicleSendersOverLinksTest::strangerWhoseHeartbeatsTheVehiclesPathsCopy()
{
    Station station;
    QVERIFY(station.start());
    VehicleFixture& f = station.f;
    Vehicle* vehicle = station.vehicle;
    Aircraft& real = station.real;
    for (int i = 0; i < 3; i++) {
        QVERIFY(real.fake.addUdpTransport(station.stationPort) >= 0);
    }
    const int sent = real.fake.telemetrySent();
    QTRY_VERIFY_WITH_TIMEOUT(real.fake.telemetrySent() >= sent + 60, 20000);

    QUdpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 strangerPort = stranger.localPort();
    int strangerFrames = 0;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this,
            [&strangerFrames, strangerPort, &station](LinkInterface* link, const mavlink_message_t& message) {
                strangerFrames += link == station.link && message.msgid == MAVLINK_MSG_ID_ATTITUDE
                                          && UDPLink::sourcePort(link->receiveSource()) == strangerPort
                                      ? 1
                                      : 0;
            });
    uint8_t ownSequence = 100;
    for (int i = 0; i < 30; i++) {
        mavlink_message_t heartbeat = real.fake.heartbeat(kCustom | MAV_MODE_FLAG_SAFETY_ARMED, kPosition);
        const QByteArray alike = FakeVehicle::frame(heartbeat);
        stranger.writeDatagram(alike, QHostAddress::LocalHost, station.stationPort);
        real.fake.sendBytes(alike);
        for (int j = 0; j < 2; j++) {
            mavlink_message_t attitude;
            mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_0, &attitude, 5000 + i, 0.5f, 0.2f, 0.3f, 0.f, 0.f, 0.f);
            FakeVehicle::finalize(attitude, 1, 1, ownSequence++, false);
            stranger.writeDatagram(FakeVehicle::frame(attitude), QHostAddress::LocalHost, station.stationPort);
        }
        // Its last frame taken: all before it, the vehicle's copies too.
        QTRY_VERIFY_WITH_TIMEOUT(strangerFrames >= 2 * (i + 1), 10000);
    }

    servoCommandAnsweredBy(vehicle, real.fake, 0);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), station.realPort);
    // Nothing addressed to the vehicle reached the other aircraft.
    while (stranger.hasPendingDatagrams()) {
        QByteArray datagram(int(stranger.pendingDatagramSize()), Qt::Uninitialized);
        stranger.readDatagram(datagram.data(), datagram.size());
        const uint8_t* b = reinterpret_cast<const uint8_t*>(datagram.constData());
        const bool v2 = datagram.size() >= 10 && b[0] == MAVLINK_STX;
        const uint32_t msgid = v2 ? (b[7] | (uint32_t(b[8]) << 8) | (uint32_t(b[9]) << 16)) : datagram.size() >= 6 ? b[5] : 0;
        QVERIFY2(msgid != MAVLINK_MSG_ID_COMMAND_LONG && msgid != MAVLINK_MSG_ID_COMMAND_INT,
                 qPrintable(QStringLiteral("a command reached the other aircraft")));
    }
    real.fake.stopTelemetry();
}
