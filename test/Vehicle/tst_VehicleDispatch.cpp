/*
 * Gives each test a new vehicle with system id 7 on one UDP link, next to a second link it does
 * not use yet, and feeds it hand-built MAVLink messages. Messages enter through the protocol's
 * signal and are handled before the emit returns, so most results are compared straight away
 * without waiting. The exception is closing a link and removing its vehicle, which is polled for.
 * Signal spies show what got through the dispatch, while the vehicle's link list and state show
 * what it changed.
 */
#include "VehicleTestSupport.h"

// The vehicle's message dispatch: which messages concern it, links joining by their
// heartbeats, the plugin hooks and the heartbeat handling. Messages are handed to the
// vehicle the way the protocol service hands them over.
class VehicleDispatchTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, so no link, mode or status
    // carries over from one row to the next.
    void init();
    void cleanup();

    void systemFilter_data();
    void systemFilter();
    void heartbeatOnNewLinkJoinsIt_data();
    void heartbeatOnNewLinkJoinsIt();
    void wrongTypeOnOwnLinkDisconnectsIt();
    void corePluginHookDropsMessage();
    void systemStatus_data();
    void systemStatus();
    void armedAndModeFromDefaultComponentOnly();
    void modeChangeAnnouncedOnce();
    void serialControlCarriesAtMost70Bytes();
    void imuMessagesReEmitted_data();
    void imuMessagesReEmitted();

private:
    // Stands in for the protocol service: the message is passed on as built, without going through
    // bytes or a parser.
    void _deliver(LinkInterface* link, mavlink_message_t message);

    VehicleFixture* _f = nullptr;
    // Local sockets that give the two links a real port to send to; nothing is read from them.
    QUdpSocket*     _sinkA = nullptr;
    QUdpSocket*     _sinkB = nullptr;
    // The link the vehicle is created on. Like the foreign link below, it is a plain pointer that
    // the tests do not delete.
    LinkInterface*  _own = nullptr;
    LinkInterface*  _foreign = nullptr;
    // Not owned here. It can be destroyed during a test, as when its last link closes, so a test
    // that causes this has to watch it through a QPointer.
    Vehicle*        _vehicle = nullptr;
};

void VehicleDispatchTest::init()
{
    _f = new VehicleFixture();
    _sinkA = new QUdpSocket();
    _sinkB = new QUdpSocket();
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
    // link is then given the port that was picked.
    QVERIFY(_sinkA->bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(_sinkB->bind(QHostAddress(QHostAddress::LocalHost), 0));
    _own = _f->addUdpLink(QStringLiteral("own"), _sinkA->localPort());
    _foreign = _f->addUdpLink(QStringLiteral("foreign"), _sinkB->localPort());
    QVERIFY(_own && _foreign);
    // Announcing a first heartbeat makes the manager create the vehicle during the emit, which is
    // why it can be looked up on the next line.
    emit _f->protocol.vehicleHeartbeatInfo(_own, 7, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    _vehicle = _f->manager.getVehicleById(7);
    QVERIFY(_vehicle);
}

void VehicleDispatchTest::cleanup()
{
    // The fixture goes first, because its links still send to the ports of the two sockets.
    delete _f;
    _f = nullptr;
    delete _sinkA;
    delete _sinkB;
}

void VehicleDispatchTest::_deliver(LinkInterface* link, mavlink_message_t message)
{
    emit _f->protocol.messageReceived(link, message);
}

// Builds a message that describes a radio link; the system id in it may be that of the radio and
// not the vehicle's.
static mavlink_message_t radioStatus(uint8_t sysId)
{
    mavlink_message_t m;
    mavlink_msg_radio_status_pack_chan(sysId, 68, MAVLINK_COMM_0, &m, 200, 190, 50, 10, 8, 0, 0);
    return m;
}

// Builds an ordinary vehicle message. The tests look at its ids, so the angles are arbitrary.
static mavlink_message_t attitude(uint8_t sysId, uint8_t compId)
{
    mavlink_message_t m;
    mavlink_msg_attitude_pack_chan(sysId, compId, MAVLINK_COMM_0, &m, 1000, 0.1f, 0.2f, 0.3f, 0, 0, 0);
    return m;
}

void VehicleDispatchTest::systemFilter_data()
{
    QTest::addColumn<int>("sysId");
    QTest::addColumn<bool>("radioStatus");
    QTest::addColumn<bool>("onOwnLink");
    QTest::addColumn<bool>("handled");
    QTest::newRow("own system, own link") << 7 << false << true << true;
    // System id 0 is accepted like the vehicle's own 7.
    QTest::newRow("system 0 counts as own") << 0 << false << true << true;
    QTest::newRow("other system") << 8 << false << true << false;
    // The right system id is not enough: apart from a heartbeat, a message has to come over a link
    // the vehicle already uses.
    QTest::newRow("own system, foreign link") << 7 << false << false << false;
    // For radio status the link decides and not the system id: 51 passes on the own link, while
    // even 7 is refused on the foreign one two rows below.
    QTest::newRow("radio of another system on own link") << 51 << true << true << true;
    QTest::newRow("radio of another system on foreign link") << 51 << true << false << false;
    QTest::newRow("own radio on foreign link") << 7 << true << false << false;
}

void VehicleDispatchTest::systemFilter()
{
    QFETCH(int, sysId);
    QFETCH(bool, radioStatus);
    QFETCH(bool, onOwnLink);
    QFETCH(bool, handled);
    QSignalSpy received(_vehicle, &Vehicle::mavlinkMessageReceived);
    // The leading :: is needed because the fetched bool of the same name hides the function here.
    const mavlink_message_t message = radioStatus ? ::radioStatus(static_cast<uint8_t>(sysId))
                                                  : attitude(static_cast<uint8_t>(sysId), 1);
    _deliver(onOwnLink ? _own : _foreign, message);
    QCOMPARE(received.count(), handled ? 1 : 0);
    if (handled) {
        // The message is passed on unchanged; in the row with system 0 the id still reads 0 and is
        // not rewritten to 7.
        const mavlink_message_t got = received[0][0].value<mavlink_message_t>();
        QCOMPARE(int(got.msgid), int(message.msgid));
        QCOMPARE(int(got.sysid), sysId);
    }
    // Holds for all rows, accepted or not: none of these messages makes the vehicle take up the
    // foreign link.
    QCOMPARE(_vehicle->linkList(), QList<LinkInterface*>{ _own });
}

void VehicleDispatchTest::heartbeatOnNewLinkJoinsIt_data()
{
    QTest::addColumn<int>("compId");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("joins");
    QTest::newRow("autopilot, same type") << 1 << int(MAV_TYPE_QUADROTOR) << true;
    QTest::newRow("autopilot, other type") << 1 << int(MAV_TYPE_FIXED_WING) << false;
    // The type matches, but a heartbeat of component 100 does not speak for the vehicle, so the
    // link is not joined.
    QTest::newRow("other component") << 100 << int(MAV_TYPE_QUADROTOR) << false;
}

void VehicleDispatchTest::heartbeatOnNewLinkJoinsIt()
{
    QFETCH(int, compId);
    QFETCH(int, type);
    QFETCH(bool, joins);
    // Both signals write into one list, because two separate spies could count them but not tell
    // which came first.
    QStringList order;
    connect(_vehicle, &Vehicle::auxiliaryLinkAdded, this, [&](Vehicle* vehicle, LinkInterface* link) {
        QCOMPARE(vehicle, _vehicle);
        QCOMPARE(link, _foreign);
        order << QStringLiteral("added");
    });
    connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, [&](const mavlink_message_t&) { order << QStringLiteral("message"); });

    _deliver(_foreign, vmsgs::heartbeat(7, static_cast<uint8_t>(compId), static_cast<uint8_t>(type)));

    if (joins) {
        // The link is announced before the message that brought it, so a receiver of the message
        // already finds the link in the list.
        QCOMPARE(order, (QStringList{ QStringLiteral("added"), QStringLiteral("message") }));
        QCOMPARE(_vehicle->linkList(), (QList<LinkInterface*>{ _own, _foreign }));
        QVERIFY(_f->manager.linkInUse(_foreign, nullptr));
    } else {
        // A refused heartbeat leaves no trace: neither the link nor the message is announced.
        QVERIFY(order.isEmpty());
        QCOMPARE(_vehicle->linkList(), QList<LinkInterface*>{ _own });
    }
}

void VehicleDispatchTest::wrongTypeOnOwnLinkDisconnectsIt()
{
    QSignalSpy received(_vehicle, &Vehicle::mavlinkMessageReceived);
    // Becomes null when the vehicle is destroyed, whereas the plain member pointer would keep the
    // old address.
    QPointer<Vehicle> vehicle(_vehicle);
    // On a foreign link the same fixed wing heartbeat is merely ignored. On the vehicle's own link
    // it means that something else is talking there, so the link is given up.
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_FIXED_WING));
    QCOMPARE(received.count(), 0);
    // The link is closed; the vehicle, left without links, goes.
    QTRY_VERIFY(!_f->linkManager.links().contains(_own));
    QTRY_VERIFY(vehicle.isNull());
    // Only the link that carried the wrong type is closed, not its neighbour.
    QVERIFY(_f->linkManager.links().contains(_foreign));
}

void VehicleDispatchTest::corePluginHookDropsMessage()
{
    QSignalSpy received(_vehicle, &Vehicle::mavlinkMessageReceived);
    // The host stands in for the core plugin and refuses the message ids in this list.
    _f->host.coreDropsMessageId = { MAVLINK_MSG_ID_ATTITUDE };
    _deliver(_own, attitude(7, 1));
    QCOMPARE(received.count(), 0);
    // A message with another id still arrives, so the refusal goes by id and does not stop the
    // whole dispatch.
    _deliver(_own, radioStatus(7));
    QCOMPARE(received.count(), 1);
}

// Standby and active count as healthy, critical and flight termination as failure, and all the
// other states, emergency among them, as idle.
void VehicleDispatchTest::systemStatus_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::newRow("uninit") << int(MAV_STATE_UNINIT) << int(Vehicle::VehicleSystemStatusIdle);
    QTest::newRow("boot") << int(MAV_STATE_BOOT) << int(Vehicle::VehicleSystemStatusIdle);
    QTest::newRow("calibrating") << int(MAV_STATE_CALIBRATING) << int(Vehicle::VehicleSystemStatusIdle);
    QTest::newRow("standby") << int(MAV_STATE_STANDBY) << int(Vehicle::VehicleSystemStatusHealthy);
    QTest::newRow("active") << int(MAV_STATE_ACTIVE) << int(Vehicle::VehicleSystemStatusHealthy);
    QTest::newRow("critical") << int(MAV_STATE_CRITICAL) << int(Vehicle::VehicleSystemStatusFailure);
    QTest::newRow("emergency") << int(MAV_STATE_EMERGENCY) << int(Vehicle::VehicleSystemStatusIdle);
    QTest::newRow("poweroff") << int(MAV_STATE_POWEROFF) << int(Vehicle::VehicleSystemStatusIdle);
    QTest::newRow("flight termination") << int(MAV_STATE_FLIGHT_TERMINATION) << int(Vehicle::VehicleSystemStatusFailure);
    // 9 is one past flight termination, the last state MAVLink numbers with 8, and falls back to
    // idle.
    QTest::newRow("beyond the table") << 9 << int(Vehicle::VehicleSystemStatusIdle);
}

void VehicleDispatchTest::systemStatus()
{
    QFETCH(int, state);
    QFETCH(int, status);
    // Start from a status the row does not expect, so every row shows a change.
    const auto start = status == Vehicle::VehicleSystemStatusFailure ? Vehicle::VehicleSystemStatusHealthy
                                                                     : Vehicle::VehicleSystemStatusFailure;
    // Set before the spies exist, so this change is not counted below.
    _vehicle->setVehicleSystemStatus(start);
    QSignalSpy changed(_vehicle, &Vehicle::vehicleSystemStatusChanged);
    QSignalSpy updated(_vehicle, &Vehicle::flightModeUpdated);
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, static_cast<uint8_t>(state)));
    QCOMPARE(int(_vehicle->vehicleSystemStatus()), status);
    QCOMPARE(changed.count(), 1);
    // The flight mode update is raised for each heartbeat handled, the status change only when the
    // value differs: a second, equal heartbeat leaves the counts at 2 and 1.
    QCOMPARE(updated.count(), 1);
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, static_cast<uint8_t>(state)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(updated.count(), 2);
    // Of all the states, only the flight termination says the flight is over; a later
    // heartbeat that no longer says so takes it back.
    QCOMPARE(_vehicle->flightTerminated(), state == MAV_STATE_FLIGHT_TERMINATION);
    // Created after the row's state was delivered, so it counts just the taking back: one signal
    // in the flight termination row, none in the others.
    QSignalSpy terminated(_vehicle, &Vehicle::flightTerminatedChanged);
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_STANDBY));
    QVERIFY(!_vehicle->flightTerminated());
    QCOMPARE(terminated.count(), state == MAV_STATE_FLIGHT_TERMINATION ? 1 : 0);
}

void VehicleDispatchTest::armedAndModeFromDefaultComponentOnly()
{
    QSignalSpy armed(_vehicle, &Vehicle::armedChanged);
    QSignalSpy mode(_vehicle, &Vehicle::flightModeChanged);
    QSignalSpy received(_vehicle, &Vehicle::mavlinkMessageReceived);

    // A heartbeat of another component of the vehicle passes the dispatch but changes nothing.
    _deliver(_own, vmsgs::heartbeat(7, 100, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 128 | 64, 0));
    // The message is still passed on to listeners. It is the vehicle's own state that ignores
    // component 100, although the armed bit is set.
    QCOMPARE(received.count(), 1);
    QVERIFY(!_vehicle->armed());
    QCOMPARE(armed.count(), 0);
    QCOMPARE(mode.count(), 0);

    // 128 is MAVLink's armed flag. The same base mode as above now takes effect because it comes
    // from component 1.
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 128 | 64, 0));
    QVERIFY(_vehicle->armed());
    QCOMPARE(armed.count(), 1);
    // The custom mode flag, bit 1, is not set, so the name comes from the base mode, here 64, and
    // not from the custom mode.
    QCOMPARE(_vehicle->flightMode(), QStringLiteral("Manual"));

    // Without 128 the base mode is 64 alone, which disarms the vehicle and raises the second
    // signal with false.
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 64, 0));
    QVERIFY(!_vehicle->armed());
    QCOMPARE(armed.count(), 2);
    QCOMPARE(armed[1][0].toBool(), false);
}

void VehicleDispatchTest::modeChangeAnnouncedOnce()
{
    QSignalSpy mode(_vehicle, &Vehicle::flightModeChanged);
    // Base and custom mode 0 at first: no change.
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0));
    QCOMPARE(mode.count(), 0);

    // Base mode 1 says that the custom mode is valid, so the name is now built from 0x30000.
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 1, 0x30000));
    QCOMPARE(mode.count(), 1);
    QCOMPARE(mode[0][0].toString(), QStringLiteral("Custom:0x30000"));
    // Repeating the heartbeat must stay silent, because a vehicle sends its mode again and again.
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 1, 0x30000));
    QCOMPARE(mode.count(), 1);

    // The armed bit changes the base mode but not the mode's name.
    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 128 | 1, 0x30000));
    QCOMPARE(mode.count(), 1);

    _deliver(_own, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 1, 0x40000));
    QCOMPARE(mode.count(), 2);
    QCOMPARE(mode[1][0].toString(), QStringLiteral("Custom:0x40000"));
}

void VehicleDispatchTest::serialControlCarriesAtMost70Bytes()
{
    struct Seen { int device = -1; uint32_t baudrate = 0; QByteArray data; int count = 0; } seen;
    connect(_vehicle, &Vehicle::mavlinkSerialControl, this,
            [&seen](uint8_t device, uint8_t, uint16_t, uint32_t baudrate, QByteArray data) {
                seen.device = device;
                seen.baudrate = baudrate;
                seen.data = data;
                seen.count++;
            });
    // 70 bytes is all the data field of the message holds. The values 1 to 70 are all different
    // and not zero, so lost or shifted bytes show up in the comparison.
    uint8_t data[70];
    for (int i = 0; i < 70; i++) {
        data[i] = static_cast<uint8_t>(i + 1);
    }
    // The count the message claims, and the number of bytes that should come out.
    struct Row { uint8_t count; int expected; };
    int sent = 0;
    // A count of 200 claims more than the field holds and is cut to 70; passing it on as it is
    // would read past the end of the data.
    for (const Row& row : { Row{ 5, 5 }, Row{ 70, 70 }, Row{ 200, 70 } }) {
        mavlink_message_t m;
        mavlink_msg_serial_control_pack_chan(7, 1, MAVLINK_COMM_0, &m, 2, 4, 100, 57600, row.count, data, 0, 0);
        _deliver(_own, m);
        // One signal per message: the counter has to grow by exactly one in each round.
        QCOMPARE(seen.count, ++sent);
        QCOMPARE(seen.device, 2);
        QCOMPARE(seen.baudrate, 57600u);
        QCOMPARE(seen.data.size(), row.expected);
        QCOMPARE(seen.data, QByteArray(reinterpret_cast<const char*>(data), row.expected));
    }
}

void VehicleDispatchTest::imuMessagesReEmitted_data()
{
    QTest::addColumn<int>("msgId");
    QTest::newRow("scaled imu") << int(MAVLINK_MSG_ID_SCALED_IMU);
    QTest::newRow("raw imu") << int(MAVLINK_MSG_ID_RAW_IMU);
    QTest::newRow("scaled imu2") << int(MAVLINK_MSG_ID_SCALED_IMU2);
    QTest::newRow("scaled imu3") << int(MAVLINK_MSG_ID_SCALED_IMU3);
}

void VehicleDispatchTest::imuMessagesReEmitted()
{
    QFETCH(int, msgId);
    QSignalSpy imu1(_vehicle, &Vehicle::mavlinkScaledImu1);
    QSignalSpy raw(_vehicle, &Vehicle::mavlinkRawImu);
    QSignalSpy imu2(_vehicle, &Vehicle::mavlinkScaledImu2);
    QSignalSpy imu3(_vehicle, &Vehicle::mavlinkScaledImu3);
    mavlink_message_t m;
    // The default branch stands for SCALED_IMU3, the one id left; a new row needs a case of its
    // own or it would send that message.
    switch (msgId) {
    case MAVLINK_MSG_ID_SCALED_IMU:  mavlink_msg_scaled_imu_pack_chan(7, 1, MAVLINK_COMM_0, &m, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0); break;
    case MAVLINK_MSG_ID_RAW_IMU:     mavlink_msg_raw_imu_pack_chan(7, 1, MAVLINK_COMM_0, &m, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0); break;
    case MAVLINK_MSG_ID_SCALED_IMU2: mavlink_msg_scaled_imu2_pack_chan(7, 1, MAVLINK_COMM_0, &m, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0); break;
    default:                         mavlink_msg_scaled_imu3_pack_chan(7, 1, MAVLINK_COMM_0, &m, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0); break;
    }
    _deliver(_own, m);
    // Checks all four signals in every row, so a message announced through a neighbour's signal
    // fails as well.
    QCOMPARE(imu1.count(), msgId == MAVLINK_MSG_ID_SCALED_IMU ? 1 : 0);
    QCOMPARE(raw.count(), msgId == MAVLINK_MSG_ID_RAW_IMU ? 1 : 0);
    QCOMPARE(imu2.count(), msgId == MAVLINK_MSG_ID_SCALED_IMU2 ? 1 : 0);
    QCOMPARE(imu3.count(), msgId == MAVLINK_MSG_ID_SCALED_IMU3 ? 1 : 0);
}

QTEST_GUILESS_MAIN(VehicleDispatchTest)
#include "tst_VehicleDispatch.moc"
