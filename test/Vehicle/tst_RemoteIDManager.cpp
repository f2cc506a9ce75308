/*
 * Connects a FakeVehicle to a real Vehicle over UDP, plays the vehicle's Remote ID component with
 * hand-packed heartbeats, and checks how the RemoteIDManager's status, signals and outgoing
 * messages respond. Before each test the host gets fresh settings and a position manager that
 * listens on an NMEA socket; connectVehicle() then brings up the link and fetches the manager.
 * Results are read on two sides: the manager's accessors at the station, and the messages the fake
 * received, which systemMessages() and operatorIdMessages() decode. Tests of a fixed position or
 * operator ID put their values in place before connecting. Checks that something does not happen
 * wait a fixed time, the others poll until a limit.
 */
#include "VehicleTestSupport.h"

#include "AppSettings.h"
#include "NmeaTestSupport.h"
#include "OrvPositionManager.h"
#include "RemoteIDManager.h"
#include "UdpIODevice.h"
#include "WifiController.h"

#include "FakeWifiService.h"

// The Remote ID exchange with a fake vehicle whose Remote ID component sends
// heartbeats of type 34; the operator's location comes from the real station
// position manager fed NMEA over UDP loopback.
class RemoteIDManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createdWithTheVehicle();
    void heartbeatStatus_data();
    void heartbeatStatus();
    void otherHeartbeatsAreIgnored();
    void flagsAloneChangeTheStatus();
    void standbyThenTimeout();
    void liveOperatorLocation();
    void liveWithoutFixSendsNothing();
    void fixedOperatorLocation_data();
    void fixedOperatorLocation();
    void operatorId_data();
    void operatorId();
    void stationMessagesContinueTheLinkSequence();
    void positioningTypeIsFollowedOnce();
    void timestampCountsFrom2019();
    void wifiOnIsAFailure_data();
    void wifiOnIsAFailure();

private:
    // Returns false when the link or the vehicle does not come up. Tests wrap it in QVERIFY,
    // because that macro returns only from the function it stands in and so has to stop the test
    // itself.
    bool connectVehicle(bool spareLinkFirst = false);
    // customMode is the heartbeat field the manager reports as statusFlags(). sysId 0 stands for
    // kVehicleId, so system id 0 itself cannot be sent.
    void sendRemoteIdHeartbeat(uint8_t systemStatus, uint32_t customMode = 0, uint8_t type = MAV_TYPE_ODID, uint8_t sysId = 0);
    QList<mavlink_open_drone_id_system_t> systemMessages() const;
    QList<mavlink_open_drone_id_operator_id_t> operatorIdMessages() const;
    void feedStationFix(double lat, double lon, double alt, double separation);

    static constexpr uint8_t kVehicleId = 21;
    static constexpr uint8_t kRemoteIdComponent = MAV_COMP_ID_ODID_TXRX_1;

    // _f, _settings and _positions are owned raw pointers: init() makes them anew for each test or
    // data row, and cleanup() deletes them in an order that matters.
    VehicleFixture* _f = nullptr;
    AppSettings* _settings = nullptr;
    OrvPositionManager* _positions = nullptr;
    std::unique_ptr<UdpIODevice> _nmeaDevice;
    std::unique_ptr<FakeVehicle> _fake;
    std::unique_ptr<QUdpSocket> _spareSink;
    // Neither of these is owned here. The manager is a child of the vehicle, and both are set by
    // connectVehicle() and stay null until then.
    Vehicle* _vehicle = nullptr;
    RemoteIDManager* _remoteId = nullptr;
};

void RemoteIDManagerTest::init()
{
    _f = new VehicleFixture();
    _settings = new AppSettings();
    _f->host.appSettingsValue = _settings;
    _positions = new OrvPositionManager(nullptr, nullptr);
    _positions->startSources(new ScriptedPositionSource(_positions), nullptr);
    _f->host.station = _positions;
    _nmeaDevice = std::make_unique<UdpIODevice>();
    // Port 0 lets the system choose a free port; feedStationFix() asks the device for the number.
    // Even without any data, the open device makes the position manager report that satellite
    // positioning is supported, which liveWithoutFixSendsNothing() relies on.
    QVERIFY(_nmeaDevice->bind(QHostAddress(QHostAddress::LocalHost), 0));
    _positions->setNmeaSourceDevice(_nmeaDevice.get());
}

void RemoteIDManagerTest::cleanup()
{
    _remoteId = nullptr;
    _vehicle = nullptr;
    _fake.reset();
    // The fixture's host holds plain pointers to _settings and _positions, so the fixture goes
    // before both of them.
    delete _f;
    _f = nullptr;
    // The position manager was given a raw pointer to the NMEA device, so it is deleted before the
    // device.
    delete _positions;
    _nmeaDevice.reset();
    delete _settings;
    _spareSink.reset();
}

bool RemoteIDManagerTest::connectVehicle(bool spareLinkFirst)
{
    if (spareLinkFirst) {
        // A link of its own takes the first MAVLink channel.
        _spareSink = std::make_unique<QUdpSocket>();
        // The bound socket gives the spare link a real port to talk to; as a member it stays open
        // until cleanup().
        _spareSink->bind(QHostAddress(QHostAddress::LocalHost), 0);
        if (!_f->addUdpLink(QStringLiteral("spare"), _spareSink->localPort())) {
            return false;
        }
    }
    _fake = std::make_unique<FakeVehicle>(kVehicleId, 1);
    _fake->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    if (!_f->connectVehicle(*_fake, QStringLiteral("rid"))) {
        return false;
    }
    // Heartbeats start once the link exists and before the wait, which looks for a vehicle with
    // this id.
    _fake->startHeartbeats(200);
    _vehicle = _f->waitForVehicle(kVehicleId);
    // If no vehicle appeared, the manager stays null and the function returns false instead of
    // dereferencing a null vehicle.
    _remoteId = _vehicle ? _vehicle->remoteIDManager() : nullptr;
    return _remoteId != nullptr;
}

void RemoteIDManagerTest::sendRemoteIdHeartbeat(uint8_t systemStatus, uint32_t customMode, uint8_t type, uint8_t sysId)
{
    mavlink_message_t message;
    // The component id is the same for every type and sysId, so a test can vary those two alone.
    // MAV_AUTOPILOT_INVALID is MAVLink's value for a component that is not a flight controller.
    mavlink_msg_heartbeat_pack_chan(sysId ? sysId : kVehicleId, kRemoteIdComponent, MAVLINK_COMM_0, &message, type,
                                    MAV_AUTOPILOT_INVALID, 0, customMode, systemStatus);
    _fake->finalize(message);
    _fake->sendMessage(message);
}

// Decodes the fake's received messages afresh on each call and keeps their order. last() is
// therefore the newest message, and a size that no longer grows shows that sending has stopped.
QList<mavlink_open_drone_id_system_t> RemoteIDManagerTest::systemMessages() const
{
    QList<mavlink_open_drone_id_system_t> result;
    for (const mavlink_message_t& m : _fake->receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_OPEN_DRONE_ID_SYSTEM) {
            mavlink_open_drone_id_system_t system;
            mavlink_msg_open_drone_id_system_decode(&m, &system);
            result.append(system);
        }
    }
    return result;
}

QList<mavlink_open_drone_id_operator_id_t> RemoteIDManagerTest::operatorIdMessages() const
{
    QList<mavlink_open_drone_id_operator_id_t> result;
    for (const mavlink_message_t& m : _fake->receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_OPEN_DRONE_ID_OPERATOR_ID) {
            mavlink_open_drone_id_operator_id_t id;
            mavlink_msg_open_drone_id_operator_id_decode(&m, &id);
            result.append(id);
        }
    }
    return result;
}

// RMC brings the position without an altitude, GGA adds the altitude and the geoid separation. The
// wait ends only when the ellipsoid altitude is known and the latitude is the one sent, so a test
// that continues from here does not race the socket. The tolerance leaves room for the rounding of
// NMEA minutes.
void RemoteIDManagerTest::feedStationFix(double lat, double lon, double alt, double separation)
{
    NmeaSender sender(_nmeaDevice->localPort());
    sender.send(nmea::rmc(lat, lon));
    sender.send(nmea::gga(lat, lon, alt, separation));
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(_positions->geoAltitudeWGS84())
                             && std::fabs(_positions->gcsPosition().latitude() - lat) < 1e-6, 5000);
}

void RemoteIDManagerTest::createdWithTheVehicle()
{
    QVERIFY(connectVehicle());
    QCOMPARE(_remoteId->parent(), _vehicle);
    QCOMPARE(_remoteId->status(), RemoteIDManager::Disabled);
    QVERIFY(!_remoteId->showRemoteID());
    // Read by name through the meta-object: a renamed property would still compile and fail only
    // here.
    QCOMPARE(_vehicle->property("remoteIDManager").value<QObject*>(), _remoteId);
    // No Remote ID component heard: nothing is sent for it.
    QTest::qWait(600);
    QVERIFY(systemMessages().isEmpty());
}

// The row's heartbeat carries flags 5 after one with flags 8, so the flags column tells what
// became of it: 5 means taken over, 8 means ignored, and 0 means cleared.
void RemoteIDManagerTest::heartbeatStatus_data()
{
    QTest::addColumn<int>("systemStatus");
    QTest::addColumn<int>("status");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("text");
    // Each row follows an active heartbeat with flags 8.
    QTest::newRow("boot")        << int(MAV_STATE_BOOT) << int(RemoteIDManager::Initialized) << 5u << "Initializing";
    QTest::newRow("calibrating") << int(MAV_STATE_CALIBRATING) << int(RemoteIDManager::Initialized) << 5u << "Initializing";
    // Standby clears the flags although the heartbeat carried 5.
    QTest::newRow("standby")     << int(MAV_STATE_STANDBY) << int(RemoteIDManager::Disabled) << 0u << "Disabled";
    QTest::newRow("active")      << int(MAV_STATE_ACTIVE) << int(RemoteIDManager::Success) << 5u << "Operative";
    QTest::newRow("critical")    << int(MAV_STATE_CRITICAL) << int(RemoteIDManager::Failure) << 5u << "Failure";
    // These last four states map to no status of their own: status and flags both stay as the
    // earlier heartbeat left them.
    QTest::newRow("uninit keeps")   << int(MAV_STATE_UNINIT) << int(RemoteIDManager::Success) << 8u << "Operative";
    QTest::newRow("emergency keeps") << int(MAV_STATE_EMERGENCY) << int(RemoteIDManager::Success) << 8u << "Operative";
    QTest::newRow("poweroff keeps") << int(MAV_STATE_POWEROFF) << int(RemoteIDManager::Success) << 8u << "Operative";
    QTest::newRow("termination keeps") << int(MAV_STATE_FLIGHT_TERMINATION) << int(RemoteIDManager::Success) << 8u << "Operative";
}

void RemoteIDManagerTest::heartbeatStatus()
{
    QFETCH(int, systemStatus);
    QFETCH(int, status);
    QFETCH(uint, flags);
    QFETCH(QString, text);
    QVERIFY(connectVehicle());
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE, 8);
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Success, 5000);
    QCOMPARE(_remoteId->targetComponentId(), int(kRemoteIdComponent));

    // Created after the first heartbeat was handled, so it counts only what the row's heartbeat
    // causes.
    QSignalSpy changed(_remoteId, &RemoteIDManager::statusChanged);
    sendRemoteIdHeartbeat(uint8_t(systemStatus), 5);
    // A heartbeat of the autopilot follows, so the row's heartbeat has been read.
    _fake->sendMessage(_fake->heartbeat());
    QTest::qWait(300);
    QCOMPARE(int(_remoteId->status()), status);
    QCOMPARE(_remoteId->statusFlags(), flags);
    QCOMPARE(_remoteId->statusText(), text);
    QCOMPARE(_remoteId->showRemoteID(), status != RemoteIDManager::Disabled);
    // A change of status and flags in one heartbeat gives a single signal: "boot" goes from
    // Success/8 to Initialized/5 and counts 1. "active" also counts 1, since its flags go from 8
    // to 5 while the status stays Success. Only the rows that keep both count 0.
    QCOMPARE(changed.count(), status == RemoteIDManager::Success && flags == 8u ? 0 : 1);
}

void RemoteIDManagerTest::otherHeartbeatsAreIgnored()
{
    QVERIFY(connectVehicle());
    // Another system's Remote ID component, and a component of this vehicle that
    // is not one.
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE, 0, MAV_TYPE_ODID, 99);
    // This one has the right system and component id but the wrong type, so the component id alone
    // must not be enough.
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE, 0, MAV_TYPE_GIMBAL);
    QTest::qWait(400);
    QCOMPARE(_remoteId->status(), RemoteIDManager::Disabled);
    // The target is still 0, so neither heartbeat was adopted as the component to send to.
    QCOMPARE(_remoteId->targetComponentId(), 0);
}

void RemoteIDManagerTest::flagsAloneChangeTheStatus()
{
    QVERIFY(connectVehicle());
    QSignalSpy changed(_remoteId, &RemoteIDManager::statusChanged);
    // The first heartbeat moves Disabled to Success, the second changes only the flags from 0 to
    // 8: two signals.
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE, 0);
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE, 8);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
    // An exact repeat changes nothing and must not raise a third signal.
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE, 8);
    QTest::qWait(300);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(_remoteId->statusFlags(), 8u);
}

void RemoteIDManagerTest::standbyThenTimeout()
{
    QVERIFY(connectVehicle());
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE);
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Success, 5000);
    sendRemoteIdHeartbeat(MAV_STATE_STANDBY);
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Disabled, 5000);
    // The timer the active heartbeat armed still runs out.
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Timeout, 4000);
    // On timeout the coordinate is replaced by this fixed one, even though no operator position
    // was ever fed in this test.
    QCOMPARE(_remoteId->gcsCoordinate(), QGeoCoordinate(0, 0, -1000));
    sendRemoteIdHeartbeat(MAV_STATE_STANDBY);
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Disabled, 5000);
    // Standby does not arm the timer itself. With no timer left over from an active heartbeat, the
    // status has to stay Disabled for the whole wait.
    QTest::qWait(3500);
    QCOMPARE(_remoteId->status(), RemoteIDManager::Disabled);
}

void RemoteIDManagerTest::liveOperatorLocation()
{
    QVERIFY(connectVehicle());
    // Fed before the heartbeat, so a position is ready when sending starts. The altitude expected
    // below is 488.0 + 47.5 = 535.5, which a float holds exactly and QCOMPARE can match.
    feedStationFix(47.5, 8.25, 488.0, 47.5);
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE);
    // One heartbeat has to yield several messages: sending repeats by itself until the timeout and
    // is not a reply to each heartbeat.
    QTRY_VERIFY_WITH_TIMEOUT(systemMessages().size() >= 3, 5000);
    QVERIFY(_remoteId->gcsPositionValid());
    const mavlink_open_drone_id_system_t system = systemMessages().last();
    QCOMPARE(int(system.target_system), int(kVehicleId));
    QCOMPARE(int(system.target_component), int(kRemoteIdComponent));
    QCOMPARE(int(system.operator_location_type), int(RemoteIDManager::Live));
    // Degrees from the receiver's minutes, times 10^7 cut towards zero.
    QVERIFY2(qAbs(system.operator_latitude - 475000000) <= 1, qPrintable(QString::number(system.operator_latitude)));
    QVERIFY2(qAbs(system.operator_longitude - 82500000) <= 1, qPrintable(QString::number(system.operator_longitude)));
    // The altitude above the ellipsoid: the receiver's altitude plus its geoid separation.
    QCOMPARE(system.operator_altitude_geo, 535.5f);
    QCOMPARE(int(system.area_count), 1);
    QCOMPARE(int(system.area_radius), 0);
    QCOMPARE(system.area_ceiling, -1000.0f);
    QCOMPARE(system.area_floor, -1000.0f);
    QCOMPARE(int(system.classification_type), 0);
    // Message timestamps are seconds counted from the manager's own epoch, so the Unix time is
    // shifted by the same offset. The few seconds of slack cover the age of the message and the
    // tick of the clock.
    const qint64 now = QDateTime::currentSecsSinceEpoch() - RemoteIDManager::kRemoteIdEpochOffset;
    QVERIFY(qAbs(qint64(system.timestamp) - now) <= 5);
    for (uint8_t byte : system.id_or_mac) {
        QCOMPARE(int(byte), 0);
    }

    // Heartbeats stop: Timeout, and the sending stops with it. The coordinate is
    // parked, and what shows it hears of that.
    QList<QGeoCoordinate> shown;
    // The slot reads the coordinate at the moment of the signal. If the manager signalled before
    // storing the parked value, the last entry would be the old position and the check below would
    // fail.
    const QMetaObject::Connection watch = connect(_remoteId, &RemoteIDManager::gcsCoordinateChanged, this,
                                                  [this, &shown] { shown << _remoteId->gcsCoordinate(); });
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Timeout, 5000);
    // The lambda holds a reference to the local list while the manager lives on until cleanup(),
    // so the connection is cut inside this function.
    disconnect(watch);
    const QGeoCoordinate parked(0, 0, -1000);
    QCOMPARE(_remoteId->gcsCoordinate(), parked);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last(), parked);
    // Lets messages already on their way arrive, so that they are not counted as sent after the
    // timeout.
    QTest::qWait(100);
    const int sent = systemMessages().size();
    QTest::qWait(600);
    QCOMPARE(systemMessages().size(), sent);
}

void RemoteIDManagerTest::liveWithoutFixSendsNothing()
{
    // The receiver's device is open (a satellite fix can be expected) but no fix
    // has come: no operator location goes out, and it is not shown as valid.
    QVERIFY(connectVehicle());
    QVERIFY(_positions->isSatelliteBasedPositioningSupported());
    QSignalSpy validity(_remoteId, &RemoteIDManager::gcsPositionValidityChanged);
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE);
    // Success proves that the component was heard, so the missing messages can only come from the
    // missing fix.
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Success, 5000);
    QTest::qWait(800);
    QVERIFY(systemMessages().isEmpty());
    QVERIFY(!_remoteId->gcsPositionValid());
    // Validity is false from the start and stays so, hence no change signal either.
    QCOMPARE(validity.count(), 0);
}

// The south-west row covers negative values, where cutting towards zero differs from rounding
// down. Scaled by 1e7 even 180 degrees gives 1800000000, which fits the signed 32-bit field.
void RemoteIDManagerTest::fixedOperatorLocation_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("alt");
    QTest::addColumn<bool>("sent");
    QTest::newRow("entered") << 46.1234567 << 7.2345678 << 612.5 << true;
    QTest::newRow("south-west") << -33.8568 << -70.6483 << 570.0 << true;
    // The settings' defaults: no position was entered.
    QTest::newRow("defaults") << 0.0 << 0.0 << 0.0 << false;
}

void RemoteIDManagerTest::fixedOperatorLocation()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, alt);
    QFETCH(bool, sent);
    // Set before connecting, so the manager finds the fixed position from its first use of the
    // settings.
    _settings->useFixedGCSPosition()->setRawValue(true);
    _settings->fixedGCSPositionLatitude()->setRawValue(lat);
    _settings->fixedGCSPositionLongitude()->setRawValue(lon);
    _settings->fixedGCSPositionAltitude()->setRawValue(alt);
    QVERIFY(connectVehicle());
    // A booting component gives Initialized rather than Success, which shows that the location is
    // sent in that state too.
    sendRemoteIdHeartbeat(MAV_STATE_BOOT);
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Initialized, 5000);
    QCOMPARE(_remoteId->gcsPositionType(), RemoteIDManager::Fixed);
    if (!sent) {
        QTest::qWait(800);
        QVERIFY(systemMessages().isEmpty());
        QVERIFY(!_remoteId->gcsPositionValid());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!systemMessages().isEmpty(), 5000);
    QVERIFY(_remoteId->gcsPositionValid());
    const mavlink_open_drone_id_system_t system = systemMessages().last();
    QCOMPARE(int(system.operator_location_type), int(RemoteIDManager::Fixed));
    // The expected value uses the same multiplication and cast as the message must. A product just
    // below 461234567 is cut to 461234566 on both sides; rounding in the manager instead could
    // differ by one.
    QCOMPARE(system.operator_latitude, int32_t(lat * 1e7));
    QCOMPARE(system.operator_longitude, int32_t(lon * 1e7));
    QCOMPARE(system.operator_altitude_geo, float(alt));
}

void RemoteIDManagerTest::operatorId_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("sent");
    // Fills the 20-byte message field completely and leaves no room for a terminating zero.
    QTest::newRow("20 characters") << true << "FIN87astrdge12k8XY01" << true;
    QTest::newRow("short") << true << "CHE-12" << true;
    // One byte too long: the ID is withheld as a whole, not shortened to fit.
    QTest::newRow("21 characters") << true << "FIN87astrdge12k8XY012" << false;
    QTest::newRow("empty") << true << "" << false;
    // A valid ID alone is not enough; the operator service has to be available as well.
    QTest::newRow("no online service") << false << "CHE-12" << false;
    // Eleven characters, 22 bytes: refused rather than cut inside a character.
    QTest::newRow("multi-byte over 20 bytes") << true << QString::fromUtf8("ÄÖÜäöüÄÖÜäö") << false;
}

void RemoteIDManagerTest::operatorId()
{
    QFETCH(bool, service);
    QFETCH(QString, id);
    QFETCH(bool, sent);
    _f->host.operatorServiceAvailable = service;
    _f->host.operatorIdValue = id;
    QVERIFY(connectVehicle());
    QTimer keepAlive;
    // Without repeated heartbeats the status would run into Timeout and sending would stop, and
    // then an empty list would prove nothing. The timer is local, so it is gone before cleanup()
    // resets the fake that the lambda uses.
    QObject::connect(&keepAlive, &QTimer::timeout, this, [this]() { sendRemoteIdHeartbeat(MAV_STATE_ACTIVE); });
    keepAlive.start(500);
    // The timer first fires after its interval, so the first heartbeat is sent by hand.
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE);
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Success, 5000);
    if (!sent) {
        QTest::qWait(3600);
        QVERIFY(operatorIdMessages().isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!operatorIdMessages().isEmpty(), 5000);
    const mavlink_open_drone_id_operator_id_t message = operatorIdMessages().first();
    QCOMPARE(int(message.target_system), int(kVehicleId));
    QCOMPARE(int(message.target_component), int(kRemoteIdComponent));
    QCOMPARE(int(message.operator_id_type), 0);
    // Built with an explicit length, because a 20-character ID has no terminator to stop at. The
    // comparison covers the padding too: "CHE-12" has to be followed by 14 zero bytes.
    const QByteArray bytes(message.operator_id, sizeof(message.operator_id));
    QCOMPARE(bytes, id.toUtf8().leftJustified(sizeof(message.operator_id), '\0'));
}

void RemoteIDManagerTest::stationMessagesContinueTheLinkSequence()
{
    // The vehicle's link is not on the first MAVLink channel; everything the station
    // sends on it, the operator id included, continues that channel's sequence.
    _f->host.operatorServiceAvailable = true;
    _f->host.operatorIdValue = QStringLiteral("CHE-12");
    QVERIFY(connectVehicle(true));
    // Guards the premise: on channel 0 a message wrongly packed for the first channel would go
    // unnoticed.
    QVERIFY(_vehicle->priorityLink()->mavlinkChannel() != 0);
    // With a fix, system messages go out between the operator IDs, so the sequence is checked
    // across several kinds of message.
    feedStationFix(47.1, 8.1, 400, 10);
    QTimer keepAlive;
    QObject::connect(&keepAlive, &QTimer::timeout, this, [this]() { sendRemoteIdHeartbeat(MAV_STATE_ACTIVE); });
    keepAlive.start(500);
    sendRemoteIdHeartbeat(MAV_STATE_ACTIVE);
    QTRY_VERIFY_WITH_TIMEOUT(operatorIdMessages().size() >= 1, 6000);

    const int station = _f->protocol.getSystemId();
    int previous = -1;
    int checked = 0;
    for (const mavlink_message_t& m : _fake->receivedMessages()) {
        // Other senders count their own sequences, so only the station's messages are compared.
        if (m.sysid != station) {
            continue;
        }
        if (previous >= 0) {
            // The sequence number is one byte: 255 is followed by 0. A message numbered from
            // another channel's counter breaks the run here.
            QCOMPARE(int(m.seq), (previous + 1) % 256);
            checked++;
        }
        previous = m.seq;
    }
    // Needs at least four compared pairs, so five station messages; otherwise the loop could pass
    // without having checked anything.
    QVERIFY(checked > 3);
}

void RemoteIDManagerTest::positioningTypeIsFollowedOnce()
{
    QVERIFY(connectVehicle());
    QSignalSpy changed(_remoteId, &RemoteIDManager::positioningtypeChanged);
    // The type is read twice here and once through the property. If each read connected to the
    // setting anew, one change of the setting would raise several signals instead of the single
    // one expected below.
    QCOMPARE(_remoteId->gcsPositionType(), RemoteIDManager::Live);
    QCOMPARE(_remoteId->gcsPositionType(), RemoteIDManager::Live);
    QCOMPARE(_remoteId->property("gcsPositionType").toInt(), int(RemoteIDManager::Live));
    _settings->useFixedGCSPosition()->setRawValue(true);
    // Checked without a wait, so the signal has to come within the setRawValue() call.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(_remoteId->gcsPositionType(), RemoteIDManager::Fixed);
}

void RemoteIDManagerTest::timestampCountsFrom2019()
{
    QCOMPARE(RemoteIDManager::remoteIdTimestamp(QDateTime(QDate(2019, 1, 1), QTime(0, 0, 10), Qt::UTC)), 10u);
    // One day and one hour after the epoch: 86400 + 3600 = 90000 seconds.
    QCOMPARE(RemoteIDManager::remoteIdTimestamp(QDateTime(QDate(2019, 1, 2), QTime(1, 0, 0), Qt::UTC)), 90000u);
}

void RemoteIDManagerTest::wifiOnIsAFailure_data()
{
    QTest::addColumn<int>("systemStatus");   // of the component's heartbeats; -1: none heard
    QTest::addColumn<int>("before");
    QTest::addColumn<uint>("flags");
    // The flags expected while the Wi-Fi is on. A failure caused by the Wi-Fi clears the
    // component's flags from 8 to 0, while one the component reported itself keeps its 32.
    QTest::addColumn<uint>("heldFlags");
    QTest::newRow("operative")    << int(MAV_STATE_ACTIVE) << int(RemoteIDManager::Success) << 8u << 0u;
    QTest::newRow("initialising") << int(MAV_STATE_BOOT) << int(RemoteIDManager::Initialized) << 8u << 0u;
    // Already failed: the component's own flags stay with the failure.
    QTest::newRow("failed")       << int(MAV_STATE_CRITICAL) << int(RemoteIDManager::Failure) << 32u << 32u;
    QTest::newRow("not heard")    << -1 << int(RemoteIDManager::Disabled) << 0u << 0u;
}

void RemoteIDManagerTest::wifiOnIsAFailure()
{
    QFETCH(int, systemStatus);
    QFETCH(int, before);
    QFETCH(uint, flags);
    QFETCH(uint, heldFlags);
    // The vehicle's computer (127.0.0.1 here) serves its Wi-Fi on port 80.
    WifiFake service(QStringLiteral("127.0.0.1"));
    if (!service.server.isListening()) {
        QSKIP("Port 80 on 127.0.0.1 is not available (the test runs in a network namespace of its own)");
    }
    // The answers are in place before the vehicle exists, so the controller's first requests
    // already find the radio disabled.
    service.set("GET", "", 200, R"({"state": "disabled"})");
    service.set("GET", "/station", 200, R"({"state": "20"})");
    service.set("GET", "/ap", 200, R"({"state": "20"})");
    service.set("DELETE", "", 204);

    QVERIFY(connectVehicle());
    // The vehicle makes its Wi-Fi controller after its Remote ID manager.
    auto* wifi = _vehicle->property("wifiController").value<WifiController*>();
    QVERIFY(wifi);
    // Waits for a finished first reading; enabled() being false then reflects the service's answer
    // and not a request still under way.
    QTRY_VERIFY_WITH_TIMEOUT(wifi->vehicleApiUp() && !wifi->radioLoading(), 15000);
    QVERIFY(!wifi->enabled());

    QTimer keepAlive;
    // In the "not heard" row the timer never starts, so no Remote ID component ever appears.
    if (systemStatus >= 0) {
        QObject::connect(&keepAlive, &QTimer::timeout, this,
                         [this, systemStatus, flags]() { sendRemoteIdHeartbeat(uint8_t(systemStatus), flags); });
        keepAlive.start(300);
    }
    QTRY_COMPARE_WITH_TIMEOUT(int(_remoteId->status()), before, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->statusFlags(), flags, 15000);

    // The operator switches the vehicle's Wi-Fi on.
    service.set("GET", "", 200, R"({"state": "enabled"})");
    // The answer is changed first, then the controller is told to ask again; the other way round
    // it could still read the disabled state.
    wifi->getStatus(WifiController::TypeRadio);
    QTRY_VERIFY_WITH_TIMEOUT(wifi->enabled(), 15000);
    // Without a component there is nothing to fail: the status stays Disabled and nothing is sent.
    if (before == RemoteIDManager::Disabled) {
        QTest::qWait(500);
        QCOMPARE(_remoteId->status(), RemoteIDManager::Disabled);
        QVERIFY(systemMessages().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->status(), RemoteIDManager::Failure, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->statusFlags(), heldFlags, 15000);
    QCOMPARE(_remoteId->statusText(), QStringLiteral("Failure"));
    // The component's own heartbeats do not lift it while the Wi-Fi stays on.
    QSignalSpy changed(_remoteId, &RemoteIDManager::statusChanged);
    // At one heartbeat every 300 ms about five arrive in this time, each carrying the component's
    // own state and flags. None may raise a signal, not even for a brief change and back.
    QTest::qWait(1500);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(_remoteId->status(), RemoteIDManager::Failure);
    QCOMPARE(_remoteId->statusFlags(), heldFlags);

    // Wi-Fi off: the next heartbeat tells the component's state again.
    wifi->enable(WifiController::TypeRadio, false);
    QTRY_VERIFY_WITH_TIMEOUT(service.seen().contains(QStringLiteral("DELETE /api/zuvede/wifi")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!wifi->radioLoading() && !wifi->enabled(), 15000);
    // No reconnect is needed: status and flags return to the row's starting values, 8 included
    // where the Wi-Fi failure had cleared it.
    QTRY_COMPARE_WITH_TIMEOUT(int(_remoteId->status()), before, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_remoteId->statusFlags(), flags, 15000);
}

// The test class with its Q_OBJECT is declared in this source and not in a header, so moc's output
// has to be included after it; without that the meta-object code is missing at link time.
QTEST_MAIN(RemoteIDManagerTest)
#include "tst_RemoteIDManager.moc"
