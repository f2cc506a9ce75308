// The PX4 autopilot kit (SIH quadrotor) reaches the station through a relay (the
// project's lossy UDP proxy, without faults), as through a router on a companion
// computer. In flight the relay restarts and sends from a new port while the autopilot
// runs on: the station follows the autopilot to the new port and tells the operator once;
// a mission and a fence uploaded right after it reach the autopilot, as its own state
// shows (its listener's mission topic), and come back; a command goes through, and no
// command the autopilot answered is taken for unanswered. Or the relay passes nothing for a
// while, and a second sender with the autopilot's id, a fake vehicle 200 m away, talks on
// the station's port: the station follows it; it stops and a third, 300 m away, starts: the
// station follows that one; when the autopilot's datagrams come again through the relay,
// the autopilot is the vehicle again at once, the operator is told naming the sender it
// replaces, a mode change goes to the autopilot and is answered, and nothing of the two
// others is left in the vehicle's flight (its track and flight distance).
// The test runs itself again in a network namespace of its own and skips without the kit.

#include "PlanKitSupport.h"

#include <QRegularExpression>

#include <memory>

#include "CustomFirmwarePlugin.h"
#include "HealthAndArmingCheckReport.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "Px4Kit.h"
#include "QmlObjectListModel.h"
#include "StandardModes.h"
#include "comm/LossyUdpProxy.h"
#include "FakeVehicle.h"

class RelayRestartPX4SitlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void transfersAfterTheRelayRestartsInFlight();
    void autopilotBackAfterASecondSenderWasFollowed();
    void strangerOnASecondLinkGetsNothing();
    void relayRestartThenAFadeAndAStranger();

private:
    // Starts the autopilot behind relay, heard by station; its vehicle once the plans are
    // read and it has taken off (null after a failure, which ends the test).
    Vehicle* _flyingBehind(LossyUdpProxy& relay, KitPlanStation& station);
    // Arms the autopilot and takes off, through the station (a failure ends the test).
    void _takeOff(Vehicle* vehicle, KitPlanStation& station);
    // A field of the autopilot's mission topic (count, mission_id, geofence_id ...), or -1.
    qint64 _missionTopic(const QString& field, QString* text = nullptr) const;
    // Where the autopilot's own estimator has the vehicle; not valid before it has a position.
    QGeoCoordinate _kitPosition() const;
    // The autopilot's navigation state by its own listener (5: return), or -1.
    int _kitNavState() const;
    // A fake aircraft with the autopilot's id, armed, meters north of where, sending to port.
    std::unique_ptr<FakeVehicle> _strangerNorth(const QGeoCoordinate& where, double meters) const;

    QTemporaryDir _work;
    std::unique_ptr<Px4Kit> _kit;
};

void RelayRestartPX4SitlTest::initTestCase()
{
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    _kit = std::make_unique<Px4Kit>(_work.path());
}

qint64 RelayRestartPX4SitlTest::_missionTopic(const QString& field, QString* text) const
{
    const QString shown = _kit->command(QStringLiteral("listener"), { QStringLiteral("mission"), QStringLiteral("-n"), QStringLiteral("1") });
    if (text) {
        *text = shown;
    }
    const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(\\d+)").arg(field), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(shown);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

QGeoCoordinate RelayRestartPX4SitlTest::_kitPosition() const
{
    const QString shown = _kit->command(QStringLiteral("listener"), { QStringLiteral("vehicle_global_position"), QStringLiteral("-n"), QStringLiteral("1") });
    const QRegularExpressionMatch lat = QRegularExpression(QStringLiteral("\\blat: (-?[0-9.]+)")).match(shown);
    const QRegularExpressionMatch lon = QRegularExpression(QStringLiteral("\\blon: (-?[0-9.]+)")).match(shown);
    return lat.hasMatch() && lon.hasMatch() ? QGeoCoordinate(lat.captured(1).toDouble(), lon.captured(1).toDouble()) : QGeoCoordinate();
}

int RelayRestartPX4SitlTest::_kitNavState() const
{
    const QRegularExpression navState(QStringLiteral("^\\s*nav_state:\\s*(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match =
        navState.match(_kit->command(QStringLiteral("listener"), { QStringLiteral("vehicle_status"), QStringLiteral("-n"), QStringLiteral("1") }));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

std::unique_ptr<FakeVehicle> RelayRestartPX4SitlTest::_strangerNorth(const QGeoCoordinate& where, double meters) const
{
    auto fake = std::make_unique<FakeVehicle>(_kit->systemId(), 1);
    fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    const QGeoCoordinate away = where.atDistanceAndAzimuth(meters, 0);
    fake->setTelemetryPosition(qRound(away.latitude() * 1e7), qRound(away.longitude() * 1e7));
    fake->setTelemetryRelativeAltitude(50000);
    fake->setArmed(true);
    fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, 3u << 16);
    return fake;
}

Vehicle* RelayRestartPX4SitlTest::_flyingBehind(LossyUdpProxy& relay, KitPlanStation& station)
{
    [&]() {
        QVERIFY(relay.bound());
        QVERIFY(station.link);
        QString error;
        QVERIFY2(_kit->start(&error, QStringLiteral("sihsim_quadx"), relay.vehiclePort()), qPrintable(error));
    }();
    if (QTest::currentTestFailed()) {
        return nullptr;
    }
    Vehicle* vehicle = station.f.waitForVehicle(_kit->systemId(), 15000);
    if (vehicle) {
        WAIT_UNTIL(vehicle->initialPlanRequestComplete(), 90000);
    }
    [&]() {
        QVERIFY(vehicle);
        QVERIFY(vehicle->initialPlanRequestComplete());
    }();
    if (QTest::currentTestFailed()) {
        return nullptr;
    }
    _takeOff(vehicle, station);
    return QTest::currentTestFailed() ? nullptr : vehicle;
}

void RelayRestartPX4SitlTest::_takeOff(Vehicle* vehicle, KitPlanStation& station)
{
    HealthAndArmingCheckReport* report = vehicle->healthAndArmingCheckReport();
    WAIT_UNTIL(report->supported() && vehicle->canArm() && vehicle->standardModes()->hasModes()
               && !std::isnan(vehicle->altitudeAMSL()->rawValue().toDouble()), 120000);
    QVERIFY2(vehicle->canArm(), qPrintable(vehicle->armingProhibitedText()));
    for (int attempt = 0; attempt < 3 && !vehicle->armed(); attempt++) {
        vehicle->setArmed(true);
        WAIT_UNTIL(vehicle->armed(), 10000);
    }
    QVERIFY2(vehicle->armed(), qPrintable(station.f.host.appMessages.join(QLatin1Char('|'))));
    vehicle->setFlightMode(vehicle->takeoffFlightMode());
    WAIT_UNTIL(vehicle->flying() && vehicle->altitudeRelative()->rawValue().toDouble() > 1.5, 60000);
    QVERIFY2(vehicle->flying(), qPrintable(QString::number(vehicle->altitudeRelative()->rawValue().toDouble())));
}

void RelayRestartPX4SitlTest::transfersAfterTheRelayRestartsInFlight()
{
    PX4KIT_IN_OWN_NAMESPACE(400000);

    auto relay = std::make_unique<LossyUdpProxy>(14550);
    KitPlanStation station;
    Vehicle* vehicle = _flyingBehind(*relay, station);
    if (!vehicle) {
        return;
    }
    WAIT_UNTIL(vehicle->homePosition().isValid(), 60000);
    QVERIFY(vehicle->homePosition().isValid());
    const QGeoCoordinate home = vehicle->homePosition();

    // ---- the relay restarts: the autopilot's datagrams come on from a new port ----
    const quint16 oldPort = relay->stationSidePort();
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), oldPort);
    const quint16 vehiclePort = relay->vehiclePort();
    relay.reset();
    QUdpSocket oldPortHeld;     // so that the new relay cannot get the old port again
    QVERIFY(oldPortHeld.bind(QHostAddress(QHostAddress::LocalHost), oldPort));
    relay = std::make_unique<LossyUdpProxy>(14550, vehiclePort);
    QVERIFY(relay->bound());
    oldPortHeld.close();
    const quint16 newPort = relay->stationSidePort();
    QVERIFY(newPort != oldPort);
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    QSignalSpy commandResults(vehicle, &Vehicle::mavCommandResult);

    // ---- a mission, uploaded at once ----
    QList<MissionItem*> items;
    items << waypoint(0, home.latitude(), home.longitude(), 0);       // planned home
    for (int i = 1; i <= 30; i++) {
        items << waypoint(i, home.latitude() + 0.0001 * (i % 6), home.longitude() + 0.0001 * (i / 6), 10 + i % 5);
    }
    QList<QGeoCoordinate> planned;
    for (int i = 1; i < items.count(); i++) {
        planned << items[i]->coordinate();
    }
    std::unique_ptr<MissionItem> plannedHome(items[0]);
    QSignalSpy missionErrors(vehicle->missionManager(), &PlanManager::error);
    QSignalSpy missionSent(vehicle->missionManager(), &PlanManager::sendComplete);
    vehicle->missionManager()->writeMissionItems(items);
    QTRY_COMPARE_WITH_TIMEOUT(missionSent.count(), 1, 30000);
    qInfo() << "mission up" << sinceRestart.elapsed() << "ms after the relay restarted";
    QCOMPARE(missionSent[0][0].toBool(), false);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), newPort);
    QVERIFY(vehicle->flying());
    // The autopilot holds it.
    QString topic;
    QTRY_COMPARE_WITH_TIMEOUT(_missionTopic(QStringLiteral("count"), &topic), qint64(30), 10000);
    QCOMPARE(_missionTopic(QStringLiteral("mission_id")), qint64(vehicle->missionManager()->opaqueId()));
    qInfo().noquote() << topic;

    // ---- a fence ----
    QmlObjectListModel polygons;
    QmlObjectListModel circles;
    auto* polygon = new OrvFencePolygon(true, &polygons);
    polygon->appendVertices(squareAround(home, 0.003));
    polygons.append(polygon);
    QSignalSpy fenceErrors(vehicle->geoFenceManager(), &GeoFenceManager::error);
    QSignalSpy fenceSent(vehicle->geoFenceManager(), &GeoFenceManager::sendComplete);
    QElapsedTimer fenceTime;
    fenceTime.start();
    vehicle->geoFenceManager()->sendToVehicle(QGeoCoordinate(), polygons, circles);
    QTRY_COMPARE_WITH_TIMEOUT(fenceSent.count(), 1, 30000);
    QCOMPARE(fenceSent[0][0].toBool(), false);
    qInfo() << "fence up in" << fenceTime.elapsed() << "ms";
    // Acknowledged at once, not after a wait for a resend.
    QVERIFY2(fenceTime.elapsed() < 5000, qPrintable(QString::number(fenceTime.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(_missionTopic(QStringLiteral("geofence_id")), qint64(vehicle->geoFenceManager()->planManager()->opaqueId()), 10000);

    // ---- both come back ----
    QSignalSpy missionLoaded(vehicle->missionManager(), &PlanManager::newMissionItemsAvailable);
    vehicle->missionManager()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(missionLoaded.count(), 1, 30000);
    const QList<MissionItem*>& back = vehicle->missionManager()->vehicleItems();
    QCOMPARE(back.count(), 30);
    for (int i = 0; i < 30; i++) {
        QCOMPARE(back[i]->command(), MAV_CMD_NAV_WAYPOINT);
        QVERIFY2(sameKitCoordinate(back[i]->param5(), planned[i].latitude()) && sameKitCoordinate(back[i]->param6(), planned[i].longitude()),
                 qPrintable(QStringLiteral("item %1: %2,%3 sent %4,%5").arg(i).arg(back[i]->param5(), 0, 'f', 8).arg(back[i]->param6(), 0, 'f', 8)
                            .arg(planned[i].latitude(), 0, 'f', 8).arg(planned[i].longitude(), 0, 'f', 8)));
        QCOMPARE(back[i]->param7(), planned[i].altitude());
    }
    QSignalSpy fenceLoaded(vehicle->geoFenceManager(), &GeoFenceManager::loadComplete);
    vehicle->geoFenceManager()->loadFromVehicle();
    QTRY_COMPARE_WITH_TIMEOUT(fenceLoaded.count(), 1, 30000);
    QCOMPARE(vehicle->geoFenceManager()->fencePolygons().count(), 1);
    QCOMPARE(vehicle->geoFenceManager()->fencePolygons()[0].count(), 4);
    QCOMPARE(missionErrors.count(), 0);
    QCOMPARE(fenceErrors.count(), 0);

    // ---- and the vehicle is brought back through the new port ----
    vehicle->setFlightMode(vehicle->rtlFlightMode());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->rtlFlightMode(), 15000);
    QCOMPARE(vehicle->flightMode(), vehicle->rtlFlightMode());
    QVERIFY2(station.f.host.appMessages.isEmpty(), qPrintable(station.f.host.appMessages.join(QLatin1Char('|'))));
    // Told once, naming the new sender; heard there.
    const QString told = QStringLiteral("Vehicle %1 is now heard from 127.0.0.1:%2").arg(_kit->systemId()).arg(newPort);
    int toldCount = 0;
    int changeCount = 0;
    for (const RecordingVehicleHost::Message& message : qAsConst(station.f.host.messages)) {
        toldCount += message.text.contains(told) ? 1 : 0;
        changeCount += message.text.contains(QStringLiteral("is now heard from")) ? 1 : 0;
    }
    QCOMPARE(toldCount, 1);
    QCOMPARE(changeCount, 1);
    QVERIFY(!vehicle->connectionLost());
    for (const QList<QVariant>& result : qAsConst(commandResults)) {
        QVERIFY2(!result[4].toBool(), qPrintable(QStringLiteral("command %1 taken for unanswered").arg(result[2].toInt())));
    }
    _kit->stop();
}

void RelayRestartPX4SitlTest::autopilotBackAfterASecondSenderWasFollowed()
{
    PX4KIT_IN_OWN_NAMESPACE(400000);

    auto relay = std::make_unique<LossyUdpProxy>(14550);
    KitPlanStation station;
    Vehicle* vehicle = _flyingBehind(*relay, station);
    if (!vehicle) {
        return;
    }
    const quint16 autopilotPort = relay->stationSidePort();
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), autopilotPort);
    // Where the autopilot hovers, by its own estimator.
    const QGeoCoordinate where = _kitPosition();
    QVERIFY(where.isValid());

    // ---- the relay passes nothing; a second sender with the id, 200 m north, talks ----
    relay->setBlackout(true);
    WAIT_UNTIL(vehicle->connectionLost(), 15000);
    QVERIFY(vehicle->connectionLost());
    auto standIn = [this, &where](double meters) {
        auto fake = std::make_unique<FakeVehicle>(_kit->systemId(), 1);
        fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
        const QGeoCoordinate away = where.atDistanceAndAzimuth(meters, 0);
        fake->setTelemetryPosition(qRound(away.latitude() * 1e7), qRound(away.longitude() * 1e7));
        fake->setTelemetryRelativeAltitude(50000);
        fake->setArmed(true);
        fake->setHeartbeatMode(MAV_MODE_FLAG_CUSTOM_MODE_ENABLED | MAV_MODE_FLAG_SAFETY_ARMED, 3u << 16);
        return fake;
    };
    // A stand-in starts talking to the station and is followed: its port (0 when it
    // could not talk).
    const auto followed = [vehicle, &station](FakeVehicle& fake) -> quint16 {
        const int transport = fake.addUdpTransport(14550);
        if (transport < 0) {
            return 0;
        }
        const quint16 port = fake.udpLocalPort(transport);
        fake.startHeartbeats(200);
        fake.startTelemetry(20);
        WAIT_UNTIL(UDPLink::sourcePort(vehicle->autopilotSource(station.link)) == port, 15000);
        return port;
    };
    std::unique_ptr<FakeVehicle> first = standIn(200);
    const quint16 firstPort = followed(*first);
    QVERIFY(firstPort != 0);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), firstPort);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble() > 40, 5000);

    // ---- it stops; a third, 300 m north, talks: followed in its turn ----
    first->stopTelemetry();
    std::unique_ptr<FakeVehicle> second = standIn(300);
    const quint16 secondPort = followed(*second);
    QVERIFY(secondPort != 0);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), secondPort);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(where) > 250, 5000);

    // ---- the autopilot's datagrams come again: it is the vehicle again, told ----
    relay->setBlackout(false);
    WAIT_UNTIL(UDPLink::sourcePort(vehicle->autopilotSource(station.link)) == autopilotPort, 10000);
    QCOMPARE(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), autopilotPort);
    QTRY_COMPARE_WITH_TIMEOUT(station.f.host.appMessages.count(), 1, 5000);
    const QString told = station.f.host.appMessages.first();
    QVERIFY2(told.contains(QStringLiteral(":%1").arg(autopilotPort)) && told.contains(QStringLiteral(":%1").arg(secondPort)), qPrintable(told));
    // The autopilot's own height, not the second sender's.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->altitudeRelative()->rawValue().toDouble() < 10, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 10000);
    // Its flight holds nothing of the two others: it shows where the autopilot is, and the
    // autopilot hovered where it was.
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(_kitPosition()) < 50, 5000);
    QVERIFY2(_kitPosition().distanceTo(where) < 50, qPrintable(_kitPosition().toString()));
    QVERIFY2(vehicle->flightDistance()->rawValue().toDouble() < 150,
             qPrintable(QString::number(vehicle->flightDistance()->rawValue().toDouble())));
    for (const QVariant& point : vehicle->trajectoryPoints()->list()) {
        QVERIFY2(point.value<QGeoCoordinate>().distanceTo(where) < 100,
                 qPrintable(QString::number(point.value<QGeoCoordinate>().distanceTo(where))));
    }

    // ---- Return: the autopilot takes it and its answer counts ----
    QSignalSpy commandResults(vehicle, &Vehicle::mavCommandResult);
    vehicle->setFlightMode(vehicle->rtlFlightMode());
    WAIT_UNTIL(vehicle->flightMode() == vehicle->rtlFlightMode(), 15000);
    QCOMPARE(vehicle->flightMode(), vehicle->rtlFlightMode());
    // PX4's own state: navigation state 5, return.
    QTRY_COMPARE_WITH_TIMEOUT(_kitNavState(), 5, 10000);
    for (const QList<QVariant>& result : qAsConst(commandResults)) {
        QVERIFY2(!result[4].toBool(), qPrintable(QStringLiteral("command %1 taken for unanswered").arg(result[2].toInt())));
    }
    for (const RecordingVehicleHost::Message& message : qAsConst(station.f.host.messages)) {
        QVERIFY2(!message.text.contains(QStringLiteral("did not respond")) && !message.text.contains(QStringLiteral("timed out")),
                 qPrintable(message.text));
    }

    // ---- the third sender stops: the vehicle is heard on, connected, until it has landed ----
    second->stopTelemetry();
    WAIT_UNTIL(!vehicle->flying(), 120000);
    QVERIFY(!vehicle->flying());
    QVERIFY(!vehicle->connectionLost());
    QCOMPARE(station.f.host.appMessages.count(), 1);
    _kit->stop();
}

// The operator adds a second UDP link (port 14551); another aircraft with the autopilot's id,
// 200 m north, starts there beside the hovering autopilot: the operator is told, nothing of
// it is shown. The relay passes nothing from the autopilot for a while (what the station
// sends still reaches it): the priority link stays the autopilot's, and Return, sent then,
// goes to the autopilot, which takes it (its own navigation state), and never to the other.
void RelayRestartPX4SitlTest::strangerOnASecondLinkGetsNothing()
{
    PX4KIT_IN_OWN_NAMESPACE(400000);

    auto relay = std::make_unique<LossyUdpProxy>(14550);
    KitPlanStation station;
    Vehicle* vehicle = _flyingBehind(*relay, station);
    if (!vehicle) {
        return;
    }
    const QGeoCoordinate where = _kitPosition();
    QVERIFY(where.isValid());
    LinkInterface* second = station.f.addUdpLink(QStringLiteral("Link2"), 14552, false, 14551);
    QVERIFY(second);
    std::unique_ptr<FakeVehicle> stranger = _strangerNorth(where, 200);
    QVERIFY(stranger->addUdpTransport(14551) >= 0);
    stranger->startHeartbeats(200);
    stranger->startTelemetry(20);
    double farthest = 0;
    connect(vehicle, &Vehicle::coordinateChanged, this, [&farthest, where](const QGeoCoordinate& c) {
        farthest = qMax(farthest, c.distanceTo(where));
    });
    QTRY_VERIFY_WITH_TIMEOUT(!station.f.host.appMessages.isEmpty(), 15000);
    QVERIFY2(station.f.host.appMessages.first().contains(QStringLiteral("link Link2 brings another aircraft")),
             qPrintable(station.f.host.appMessages.first()));
    QVERIFY2(farthest < 100, qPrintable(QString::number(farthest)));

    // ---- nothing from the autopilot reaches the station; Return ----
    relay->setFaults(LossyUdpProxy::ToStation, LossyUdpProxy::Faults{ 100, 0 });
    WAIT_UNTIL(vehicle->connectionLost(), 15000);
    QVERIFY(vehicle->connectionLost());
    stranger->clearReceived();
    vehicle->setFlightMode(vehicle->rtlFlightMode());
    QTRY_COMPARE_WITH_TIMEOUT(_kitNavState(), 5, 20000);
    QCOMPARE(vehicle->priorityLink(), station.link);
    QCOMPARE(stranger->commandCount(MAV_CMD_DO_SET_MODE), 0);
    for (const RecordingVehicleHost::Message& message : qAsConst(station.f.host.messages)) {
        QVERIFY2(!message.text.contains(QStringLiteral("switching to Link2")), qPrintable(message.text));
    }

    // ---- the autopilot heard again: the vehicle at once; the other still gets nothing ----
    relay->setFaults(LossyUdpProxy::ToStation, LossyUdpProxy::Faults{ 0, 0 });
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->coordinate().distanceTo(_kitPosition()) < 50, 10000);
    QCOMPARE(vehicle->priorityLink(), station.link);
    QCOMPARE(stranger->commandCount(MAV_CMD_DO_SET_MODE), 0);
    QVERIFY2(vehicle->flightDistance()->rawValue().toDouble() < 1000, qPrintable(vehicle->flightDistance()->rawValue().toString()));
    stranger->stopTelemetry();
    _kit->stop();
}

// The relay restarts on a new port in flight: the autopilot's frames go on from there and it
// is heard there at once. Then the relay passes nothing for 14 s; 6 s into that another
// aircraft with its id, 300 m north, talks on the station's port and is followed. The relay
// passes the autopilot's frames again, from the new port: the autopilot is the vehicle again
// at once (told as heard again, not as another aircraft), and Return goes to it (its own
// navigation state) and not to the other.
void RelayRestartPX4SitlTest::relayRestartThenAFadeAndAStranger()
{
    PX4KIT_IN_OWN_NAMESPACE(400000);

    auto relay = std::make_unique<LossyUdpProxy>(14550);
    KitPlanStation station;
    Vehicle* vehicle = _flyingBehind(*relay, station);
    if (!vehicle) {
        return;
    }
    const QGeoCoordinate where = _kitPosition();
    QVERIFY(where.isValid());

    // ---- the relay restarts on a new port ----
    const quint16 oldPort = relay->stationSidePort();
    const quint16 vehiclePort = relay->vehiclePort();
    relay.reset();
    QUdpSocket oldPortHeld;     // so that the new relay cannot get the old port again
    QVERIFY(oldPortHeld.bind(QHostAddress(QHostAddress::LocalHost), oldPort));
    relay = std::make_unique<LossyUdpProxy>(14550, vehiclePort);
    QVERIFY(relay->bound());
    oldPortHeld.close();
    const quint16 newPort = relay->stationSidePort();
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), newPort, 10000);
    QVERIFY(!vehicle->connectionLost());

    // ---- a fade of 14 s; 6 s into it another aircraft talks ----
    relay->setBlackout(true);
    QElapsedTimer fade;
    fade.start();
    WAIT_UNTIL(fade.elapsed() >= 6000, 7000);
    std::unique_ptr<FakeVehicle> stranger = _strangerNorth(where, 300);
    const int transport = stranger->addUdpTransport(14550);
    QVERIFY(transport >= 0);
    const quint16 strangerPort = stranger->udpLocalPort(transport);
    stranger->startHeartbeats(200);
    stranger->startTelemetry(20);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), strangerPort, 10000);
    WAIT_UNTIL(fade.elapsed() >= 14000, 10000);

    // ---- the autopilot back from the new port ----
    relay->setBlackout(false);
    QTRY_COMPARE_WITH_TIMEOUT(UDPLink::sourcePort(vehicle->autopilotSource(station.link)), newPort, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!station.f.host.appMessages.isEmpty() && station.f.host.appMessages.last().contains(QStringLiteral("is heard again")),
                             10000);
    QVERIFY2(station.f.host.appMessages.last().contains(QStringLiteral(":%1").arg(newPort))
                 && station.f.host.appMessages.last().contains(QStringLiteral(":%1").arg(strangerPort)),
             qPrintable(station.f.host.appMessages.last()));
    for (const QString& text : qAsConst(station.f.host.appMessages)) {
        QVERIFY2(!text.contains(QStringLiteral("at the same time as the vehicle")), qPrintable(text));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->connectionLost(), 10000);
    stranger->clearReceived();
    vehicle->setFlightMode(vehicle->rtlFlightMode());
    QTRY_COMPARE_WITH_TIMEOUT(_kitNavState(), 5, 20000);
    QCOMPARE(stranger->commandCount(MAV_CMD_DO_SET_MODE), 0);
    stranger->stopTelemetry();
    _kit->stop();
}

QTEST_GUILESS_MAIN(RelayRestartPX4SitlTest)
#include "tst_RelayRestartPX4Sitl.moc"
