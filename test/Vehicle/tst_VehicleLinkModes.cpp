/*
 * Builds a vehicle from heartbeats, or offline, changes one input at a time and checks either the
 * combined low-bandwidth flag or the commands a fake vehicle has recorded. Tests that need a
 * single linked vehicle go through a Station: its interval table decides what the fake answers,
 * and the recorded command list is what they assert on. That list grows until it is cleared, so
 * counts run from the connection or from the last clear. Expected events are polled for with a
 * timeout, while a fixed wait comes before a check that nothing further was sent.
 */
#include "VehicleTestSupport.h"

#include <QHash>

// (message id, interval in microseconds) of SET_MESSAGE_INTERVAL commands.
typedef QList<QPair<int, int>> IntervalList;
// QVariant must know the type before it can be a test data column. The typedef is needed too: the
// comma inside QPair<int, int> would split the macro's argument in two.
Q_DECLARE_METATYPE(IntervalList)

// Behaviour that follows the kind of link a vehicle is reached through: the
// low-bandwidth mode, and the message rates the PID-tuning telemetry asks for and puts
// back, seen at a fake vehicle over UDP.
class VehicleLinkModesTest : public QObject
{
    Q_OBJECT

private slots:
    void lowBandwidthFromGlobalSettingAndLink();
    void lowBandwidthOfOfflineVehicle();
    void lowBandwidthFollowsPriorityLink();
    void pidTuningRates_data();
    void pidTuningRates();
    void pidTuningOffBeforeRatesArrive();
    void pidTuningLiveUpdates();
    void messageIntervalOutsideTuningIgnored();

private:
    // The command handler set up in _connect() keeps pointers to fake and intervals, so a Station
    // has to stay where it was built and must not be copied afterwards. The system and component
    // ids 9 and 1 are repeated as literals wherever a message is packed.
    struct Station {
        Station() : fake(9, 1) {}
        VehicleFixture  f;
        FakeVehicle     fake;
        // Both pointers are null until _connect() fills them, and Station does not delete them.
        Vehicle*        vehicle = nullptr;
        LinkInterface*  link = nullptr;
        // Interval the fake vehicle reports for a message id; absent: no MESSAGE_INTERVAL.
        QHash<int, int> intervals;
    };
    // A vehicle found over UDP whose fake answers MAV_CMD_GET_MESSAGE_INTERVAL with
    // MESSAGE_INTERVAL before its acknowledgement.
    bool _connect(Station& s);
    static QList<FakeVehicle::ReceivedCommand> _commands(const FakeVehicle& fake, int command);
};

// The answering handler is in place before heartbeats start, so no request from the newly found
// vehicle can go unanswered. Returns false when either the link or the vehicle does not come up;
// callers stop there, as the pointers may be null.
bool VehicleLinkModesTest::_connect(Station& s)
{
    s.link = s.f.connectVehicle(s.fake, QStringLiteral("udp"));
    if (!s.link) {
        return false;
    }
    FakeVehicle* fake = &s.fake;
    QHash<int, int>* intervals = &s.intervals;
    // The table is read when a command arrives, not when the handler is connected. With fake as
    // the context object, the connection ends when the fake is destroyed.
    QObject::connect(fake, &FakeVehicle::commandReceived, fake, [fake, intervals](FakeVehicle::ReceivedCommand c) {
        const int messageId = static_cast<int>(c.param1);
        // The contains() test keeps "no answer" apart from an answer of 0: value() alone would
        // return 0 for an absent id, and one data row really reports 0.
        if (c.command == MAV_CMD_GET_MESSAGE_INTERVAL && intervals->contains(messageId)) {
            mavlink_message_t m;
            mavlink_msg_message_interval_pack_chan(9, 1, MAVLINK_COMM_0, &m, static_cast<uint16_t>(messageId), intervals->value(messageId));
            fake->finalize(m);
            fake->sendMessage(m);
        }
    });
    s.fake.startHeartbeats(100);
    s.vehicle = s.f.waitForVehicle(9);
    return s.vehicle != nullptr;
}

// Returns a copy in the order received, so a list taken earlier survives clearReceived().
QList<FakeVehicle::ReceivedCommand> VehicleLinkModesTest::_commands(const FakeVehicle& fake, int command)
{
    QList<FakeVehicle::ReceivedCommand> list;
    for (const FakeVehicle::ReceivedCommand& c : fake.receivedCommands()) {
        if (c.command == command) {
            list << c;
        }
    }
    return list;
}

void VehicleLinkModesTest::lowBandwidthFromGlobalSettingAndLink()
{
    Station s;
    Fact global(0, QStringLiteral("isLowBandwidthGlobal"), FactMetaData::Bool);
    global.setRawValue(false);
    s.f.host.lowBandwidthGlobal = &global;
    QVERIFY(_connect(s));
    QVERIFY(!s.vehicle->lowBandwidth());
    // Created while the flag is false, so the count goes up by one with each flip of the combined
    // result.
    QSignalSpy low(s.vehicle, &Vehicle::lowBandwidthChanged);

    // The priority link's configuration.
    s.link->linkConfiguration()->setLowBandwidth(true);
    QCOMPARE(low.count(), 1);
    QCOMPARE(low[0][0].toBool(), true);
    QVERIFY(s.vehicle->lowBandwidth());
    s.link->linkConfiguration()->setLowBandwidth(false);
    QCOMPARE(low.count(), 2);
    QVERIFY(!s.vehicle->lowBandwidth());

    // The global setting.
    global.setRawValue(true);
    QCOMPARE(low.count(), 3);
    QVERIFY(s.vehicle->lowBandwidth());
    // Either is enough.
    s.link->linkConfiguration()->setLowBandwidth(true);
    global.setRawValue(false);
    QVERIFY(s.vehicle->lowBandwidth());
    // Two inputs have changed since the last count, but one of them was true throughout. The
    // signal follows the combined result, so the count is still 3.
    QCOMPARE(low.count(), 3);
    s.link->linkConfiguration()->setLowBandwidth(false);
    QVERIFY(!s.vehicle->lowBandwidth());
    QCOMPARE(low.count(), 4);
}

void VehicleLinkModesTest::lowBandwidthOfOfflineVehicle()
{
    VehicleFixture f;
    Fact global(0, QStringLiteral("isLowBandwidthGlobal"), FactMetaData::Bool);
    global.setRawValue(false);
    f.host.lowBandwidthGlobal = &global;
    // With no link behind it, this vehicle can only take the flag from the global setting.
    // Declared last, it is destroyed before the fact and the fixture.
    Vehicle offline(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &f.firmwarePluginManager);
    QVERIFY(!offline.lowBandwidth());
    global.setRawValue(true);
    QVERIFY(offline.lowBandwidth());
    global.setRawValue(false);
    QVERIFY(!offline.lowBandwidth());
}

void VehicleLinkModesTest::lowBandwidthFollowsPriorityLink()
{
    VehicleFixture f;
    // Equal ids make the heartbeats on both links belong to one vehicle.
    FakeVehicle onA(4, 1);
    FakeVehicle onB(4, 1);
    LinkInterface* a = f.connectVehicle(onA, QStringLiteral("A"));
    LinkInterface* b = f.connectVehicle(onB, QStringLiteral("B"));
    QVERIFY(a && b);
    b->linkConfiguration()->setLowBandwidth(true);
    // Only A is heard until the vehicle exists, which makes A the priority link. Starting both
    // together would leave that to timing.
    onA.startHeartbeats(100);
    Vehicle* vehicle = f.waitForVehicle(4);
    QVERIFY(vehicle);
    onB.startHeartbeats(100);
    QTRY_COMPARE(vehicle->linkList().count(), 2);
    QTRY_VERIFY(b->link_active(4));
    QCOMPARE(vehicle->priorityLink(), a);
    QVERIFY(!vehicle->lowBandwidth());

    // Sending over the low-bandwidth link puts the vehicle in low-bandwidth mode, and
    // back over the other link out of it.
    vehicle->setPriorityLinkByName(QStringLiteral("B"));
    QCOMPARE(vehicle->priorityLink(), b);
    QVERIFY(vehicle->lowBandwidth());
    // The flag of a link that is not the priority link does not count.
    a->linkConfiguration()->setLowBandwidth(false);
    QVERIFY(vehicle->lowBandwidth());
    vehicle->setPriorityLinkByName(QStringLiteral("A"));
    QCOMPARE(vehicle->priorityLink(), a);
    QVERIFY(!vehicle->lowBandwidth());
}

void VehicleLinkModesTest::pidTuningRates_data()
{
    QTest::addColumn<int>("attitudeUsecs");
    QTest::addColumn<int>("targetUsecs");
    // (message id, interval) of the SET_MESSAGE_INTERVAL commands when tuning starts,
    // and when it ends.
    QTest::addColumn<IntervalList>("onSets");
    QTest::addColumn<IntervalList>("offSets");

    // The limit is 30 Hz, 1000000 / 30 = 33333 microseconds. ATTITUDE (30) at 20000 is already
    // faster and gets no command; ATTITUDE_TARGET (83) at 100000 is slowed down again to 100000
    // afterwards.
    QTest::newRow("attitude fast, target slow") << 20000 << 100000
        << IntervalList{ { 83, 33333 } } << IntervalList{ { 83, 100000 } };
    // 33334 is a single microsecond too slow and is still changed, while 33333 in the next row is
    // not: the comparison is strict.
    QTest::newRow("both slow") << 250000 << 33334
        << IntervalList{ { 30, 33333 }, { 83, 33333 } } << IntervalList{ { 30, 250000 }, { 83, 33334 } };
    QTest::newRow("both at 30 Hz already") << 33333 << 10000 << IntervalList() << IntervalList();
    QTest::newRow("stream off (-1) is left alone") << -1 << 0 << IntervalList() << IntervalList();
}

// Parameters travel as floats, which hold whole numbers of this size exactly, so the casts lose
// nothing.
static IntervalList setCommands(const QList<FakeVehicle::ReceivedCommand>& commands)
{
    IntervalList list;
    for (const FakeVehicle::ReceivedCommand& c : commands) {
        list.append({ static_cast<int>(c.param1), static_cast<int>(c.param2) });
    }
    return list;
}

void VehicleLinkModesTest::pidTuningRates()
{
    QFETCH(int, attitudeUsecs);
    QFETCH(int, targetUsecs);
    QFETCH(IntervalList, onSets);
    QFETCH(IntervalList, offSets);

    Station s;
    s.intervals = { { MAVLINK_MSG_ID_ATTITUDE, attitudeUsecs }, { MAVLINK_MSG_ID_ATTITUDE_TARGET, targetUsecs } };
    QVERIFY(_connect(s));

    s.vehicle->setPIDTuningTelemetryMode(true);
    QVERIFY(s.vehicle->pidTuningTelemetryMode());
    // Both rates are asked for, ATTITUDE first, each from the station to the vehicle's component.
    QTRY_COMPARE_WITH_TIMEOUT(_commands(s.fake, MAV_CMD_GET_MESSAGE_INTERVAL).count(), 2, 5000);
    const auto gets = _commands(s.fake, MAV_CMD_GET_MESSAGE_INTERVAL);
    QCOMPARE(int(gets[0].param1), int(MAVLINK_MSG_ID_ATTITUDE));
    QCOMPARE(int(gets[1].param1), int(MAVLINK_MSG_ID_ATTITUDE_TARGET));
    QCOMPARE(int(gets[0].senderComponent), MAVLinkProtocol::kGcsComponentId);
    QCOMPARE(int(gets[0].targetSystem), 9);
    QCOMPARE(int(gets[0].targetComponent), 1);
    QVERIFY(!gets[0].commandInt);
    // The fake having received both requests does not mean its answers have reached the vehicle,
    // hence a second wait.
    QTRY_VERIFY_WITH_TIMEOUT(!s.vehicle->pidTuningWaitingForRates(), 5000);

    QTRY_COMPARE_WITH_TIMEOUT(_commands(s.fake, MAV_CMD_SET_MESSAGE_INTERVAL).count(), onSets.count(), 5000);
    // The poll above ends as soon as the count matches, at once when no commands are expected.
    // This pause lets a surplus command show up.
    QTest::qWait(200);
    QCOMPARE(setCommands(_commands(s.fake, MAV_CMD_SET_MESSAGE_INTERVAL)), onSets);

    // Asking again while on sends nothing.
    s.vehicle->setPIDTuningTelemetryMode(true);
    QTest::qWait(100);
    QCOMPARE(_commands(s.fake, MAV_CMD_GET_MESSAGE_INTERVAL).count(), 2);

    // Without this, the commands from switching on would be counted with those from switching off.
    s.fake.clearReceived();
    s.vehicle->setPIDTuningTelemetryMode(false);
    QVERIFY(!s.vehicle->pidTuningTelemetryMode());
    QTRY_COMPARE_WITH_TIMEOUT(_commands(s.fake, MAV_CMD_SET_MESSAGE_INTERVAL).count(), offSets.count(), 5000);
    QTest::qWait(200);
    QCOMPARE(setCommands(_commands(s.fake, MAV_CMD_SET_MESSAGE_INTERVAL)), offSets);
    // The old rates are put back from the values learned at the start, without asking again.
    QCOMPARE(_commands(s.fake, MAV_CMD_GET_MESSAGE_INTERVAL).count(), 0);
    QVERIFY(s.f.host.appMessages.isEmpty());
}

void VehicleLinkModesTest::pidTuningOffBeforeRatesArrive()
{
    Station s;
    // Only ATTITUDE is answered: the vehicle stays waiting for the second rate.
    s.intervals = { { MAVLINK_MSG_ID_ATTITUDE, 100000 } };
    QVERIFY(_connect(s));

    s.vehicle->setPIDTuningTelemetryMode(true);
    QTRY_COMPARE_WITH_TIMEOUT(_commands(s.fake, MAV_CMD_GET_MESSAGE_INTERVAL).count(), 2, 5000);
    QTest::qWait(300);
    QVERIFY(s.vehicle->pidTuningWaitingForRates());
    // ATTITUDE at 100000 is slow enough to be changed, yet nothing is sent until both rates are
    // known.
    QCOMPARE(_commands(s.fake, MAV_CMD_SET_MESSAGE_INTERVAL).count(), 0);

    s.vehicle->setPIDTuningTelemetryMode(false);
    QVERIFY(!s.vehicle->pidTuningWaitingForRates());
    // A late answer changes nothing now.
    mavlink_message_t m;
    // This is the missing half of the pair: arriving during the wait, it would have led to
    // commands for both messages.
    mavlink_msg_message_interval_pack_chan(9, 1, MAVLINK_COMM_0, &m, MAVLINK_MSG_ID_ATTITUDE_TARGET, 100000);
    s.fake.finalize(m);
    s.fake.sendMessage(m);
    QTest::qWait(500);
    QCOMPARE(_commands(s.fake, MAV_CMD_SET_MESSAGE_INTERVAL).count(), 0);
}

void VehicleLinkModesTest::pidTuningLiveUpdates()
{
    Station s;
    s.intervals = { { MAVLINK_MSG_ID_ATTITUDE, 100000 }, { MAVLINK_MSG_ID_ATTITUDE_TARGET, 100000 } };
    QVERIFY(_connect(s));
    Vehicle* vehicle = s.vehicle;

    // Emits the protocol's signal directly instead of sending over UDP. The wait comes before the
    // emit, so a count checked right after the call shows only what happened during it. Each call
    // passes a different roll, so the value really changes.
    auto deliverAttitude = [&](float roll) {
        mavlink_message_t m;
        mavlink_msg_attitude_pack_chan(9, 1, MAVLINK_COMM_0, &m, 1000, roll, 0, 0, 0, 0, 0);
        QTest::qWait(120);     // past the attitude throttle
        emit s.f.protocol.messageReceived(s.link, m);
    };

    // Normally the vehicle's facts notify at their 100 ms update period.
    QSignalSpy roll(vehicle->roll(), &Fact::valueChanged);
    deliverAttitude(0.1f);
    QCOMPARE(roll.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(roll.count(), 1, 1000);

    vehicle->setPIDTuningTelemetryMode(true);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->pidTuningWaitingForRates(), 5000);
    roll.clear();
    deliverAttitude(0.2f);
    // Counted with no wait in between: during tuning the fact notifies while the message is being
    // handled.
    QCOMPARE(roll.count(), 1);

    vehicle->setPIDTuningTelemetryMode(false);
    roll.clear();
    deliverAttitude(0.3f);
    QCOMPARE(roll.count(), 0);
}

void VehicleLinkModesTest::messageIntervalOutsideTuningIgnored()
{
    Station s;
    QVERIFY(_connect(s));
    mavlink_message_t m;
    // Both intervals are far slower than 33333, so either would cause a command if it were taken
    // into account.
    mavlink_msg_message_interval_pack_chan(9, 1, MAVLINK_COMM_0, &m, MAVLINK_MSG_ID_ATTITUDE_TARGET, 500000);
    emit s.f.protocol.messageReceived(s.link, m);
    mavlink_msg_message_interval_pack_chan(9, 1, MAVLINK_COMM_0, &m, MAVLINK_MSG_ID_ATTITUDE, 500000);
    emit s.f.protocol.messageReceived(s.link, m);
    QTest::qWait(300);
    QCOMPARE(_commands(s.fake, MAV_CMD_SET_MESSAGE_INTERVAL).count(), 0);
    QVERIFY(!s.vehicle->pidTuningTelemetryMode());
}

// Runs the tests under a QCoreApplication, which supplies the event loop for sockets and timers
// without a display.
QTEST_GUILESS_MAIN(VehicleLinkModesTest)
#include "tst_VehicleLinkModes.moc"
