// The winch control and the winch status against a fake vehicle over UDP loopback: the
// winch commands that go out (MAV_CMD_DO_WINCH to the winch component), the wait for
// their acknowledgement, and the status the winch reports (WINCH_STATUS).

#include "VehicleTestSupport.h"
#include "CustomFirmwarePlugin.h"
#include "DeliveryControl.h"
#include "WinchStatusUiAdapter.h"

#include <cstring>

namespace {
// Used for the fake's heartbeats, its status messages and the lookup of the vehicle, so all three
// name the same system.
constexpr int kSystemId = 9;
// The fake's autopilot is component 1. Acknowledgements and WINCH_STATUS carry this component
// instead, as a separate winch on the same system would send them.
constexpr int kWinchComponent = MAV_COMP_ID_WINCH;
}

// Qt Test runs the private slots in the order they are declared, so that order matters here. The
// tests share one connected vehicle and its status adapter, and the values one test leaves in the
// adapter are still there in the next.
class DeliveryControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void sendsEveryKnownAction();
    void refusedSendsLeaveTheButtonsFree_data();
    void refusedSendsLeaveTheButtonsFree();
    void anyAcknowledgementEndsTheWait_data();
    void anyAcknowledgementEndsTheWait();
    void unansweredCommandWaitsUntilItsTimeOut();
    void earlierTimeOutDoesNotEndALaterWait();
    void fuzzyFloatSetters_data();
    void fuzzyFloatSetters();
    void winchStatusFillsTheAdapter();
    void statusFlags_data();
    void statusFlags();
    void shortWinchStatusIsZeroFilled();
    // Last: it takes the vehicle away.
    void noVehicleSendsNothing();

private:
    void _sendWinchStatus(float length, float speed, float tension, float voltage, float current, uint32_t status,
                          int16_t temperature);

    std::unique_ptr<VehicleFixture> _f;
    std::unique_ptr<FakeVehicle>    _fake;
    // Not owned here. It is set to null before the fixture it was obtained from is reset.
    Vehicle*                        _vehicle = nullptr;
    // How the fake's winch answers: a result, or nothing (-1).
    int                             _winchResult = MAV_RESULT_ACCEPTED;
};

void DeliveryControlTest::initTestCase()
{
    // Static, so the factory outlives this function and is still there while the vehicle is in
    // use.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
    _f = std::make_unique<VehicleFixture>();
    _f->protocol.setCommandTimeouts(50, 300, 600);
    _fake = std::make_unique<FakeVehicle>(kSystemId, 1);
    _winchResult = MAV_RESULT_ACCEPTED;
    // The handler reads _winchResult anew for each command, so a test changes the winch's answer
    // by setting the member, even after the connection is up. A negative value sends no
    // acknowledgement at all.
    _fake->setComponentCommandHandler(kWinchComponent, [this](int, const FakeVehicle::ReceivedCommand& command) {
        if (_winchResult >= 0) {
            _fake->sendCommandAck(command, static_cast<MAV_RESULT>(_winchResult), kWinchComponent);
        }
    });
    QVERIFY(_f->connectVehicle(*_fake, QStringLiteral("udp")));
    _fake->startHeartbeats(100);
    _vehicle = _f->waitForVehicle(kSystemId);
    QVERIFY(_vehicle);
    QVERIFY(_vehicle->winchStatusUiAdapter());
    // DeliveryControl sends to the manager's active vehicle and refuses when there is none, so a
    // vehicle that merely exists is not enough for the tests to start.
    QTRY_COMPARE_WITH_TIMEOUT(_f->manager.activeVehicle(), _vehicle, 10000);
}

void DeliveryControlTest::init()
{
    // Undoes the answer a previous test may have chosen, such as -1 for silence. The received
    // commands are cleared as well, because the tests compare absolute counts.
    _winchResult = MAV_RESULT_ACCEPTED;
    if (_fake) {
        _fake->clearReceived();
    }
}

// Runs twice: noVehicleSendsNothing calls it, then Qt Test calls it at the end. The second run
// finds null pointers, and resetting those does nothing.
void DeliveryControlTest::cleanupTestCase()
{
    _vehicle = nullptr;
    _fake.reset();
    _f.reset();
}

void DeliveryControlTest::_sendWinchStatus(float length, float speed, float tension, float voltage, float current,
                                           uint32_t status, int16_t temperature)
{
    mavlink_message_t message;
    // The packer takes temperature before status, the reverse of this helper's parameters. The 0
    // after the message is the timestamp.
    mavlink_msg_winch_status_pack(kSystemId, kWinchComponent, &message, 0, length, speed, tension, voltage, current,
                                  temperature, status);
    _fake->sendMessage(message);
}

// Each command must be acknowledged before the next one goes out. The count therefore rises by
// exactly one a round: after action 0 it is 1, after action 1 it is 2.
void DeliveryControlTest::sendsEveryKnownAction()
{
    DeliveryControl control;
    // The end marker equals the number of actions when they count up from 0, so an action added
    // without a name for the panel fails here.
    QCOMPARE(control.winchActions().size(), int(DeliveryControl::WinchActionsEnumEnd));
    QCOMPARE(control.winchActions().at(DeliveryControl::WinchLoadPayload), QStringLiteral("Load Payload"));
    // Length and rate differ, so swapping them on the way to param3 and param4 would show in the
    // checks below.
    control.setLengthLine(2.5f);
    control.setRate(0.75f);
    for (int action = 0; action < DeliveryControl::WinchActionsEnumEnd; action++) {
        QVERIFY(control.sendAction(action));
        QVERIFY(control.waitingForAck());
        QTRY_COMPARE_WITH_TIMEOUT(_fake->commandCount(MAV_CMD_DO_WINCH), action + 1, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!control.waitingForAck(), 3000);
    }
    for (const FakeVehicle::ReceivedCommand& c : _fake->receivedCommands()) {
        if (c.command != MAV_CMD_DO_WINCH) {
            continue;
        }
        QCOMPARE(int(c.targetSystem), kSystemId);
        QCOMPARE(int(c.targetComponent), kWinchComponent);
        // In MAV_CMD_DO_WINCH param1 is the winch instance, param2 the action, param3 the line
        // length and param4 the rate.
        QCOMPARE(c.param1, 1.f);
        QCOMPARE(c.param3, 2.5f);
        QCOMPARE(c.param4, 0.75f);
    }
    // The loop stops one short of the end marker, so this also requires WinchLoadPayload to be the
    // last action before it.
    QCOMPARE(_fake->lastCommand(MAV_CMD_DO_WINCH).param2, float(DeliveryControl::WinchLoadPayload));
}

void DeliveryControlTest::refusedSendsLeaveTheButtonsFree_data()
{
    // Valid actions run from 0 to the end marker minus one. The first two rows are the nearest
    // values outside on either side.
    QTest::addColumn<int>("action");
    QTest::newRow("below the actions") << -1;
    QTest::newRow("the end marker") << int(DeliveryControl::WinchActionsEnumEnd);
    QTest::newRow("far above") << 42;
}

void DeliveryControlTest::refusedSendsLeaveTheButtonsFree()
{
    QFETCH(int, action);
    DeliveryControl control;
    QSignalSpy waiting(&control, &DeliveryControl::waitingForAckChanged);
    // This is an expectation too: Qt Test fails the function if the message never comes. It has to
    // be set up before the call that logs.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Error, winch action not found, returning")));
    QVERIFY(!control.sendAction(action));
    // Nothing went out and nothing waits: the panel's buttons stay usable.
    QVERIFY(!control.waitingForAck());
    // Counting changes catches more than the final state does: a wait that began and ended at once
    // would give two.
    QCOMPARE(waiting.count(), 0);
    // A command sent by mistake would need a moment to cross the loopback, and without this pause
    // the count of 0 would prove nothing.
    QTest::qWait(100);
    QCOMPARE(_fake->commandCount(MAV_CMD_DO_WINCH), 0);
}

void DeliveryControlTest::anyAcknowledgementEndsTheWait_data()
{
    // A refusal has to free the buttons just as an acceptance does, or the operator could not try
    // again until the time-out.
    QTest::addColumn<int>("result");
    QTest::newRow("accepted") << int(MAV_RESULT_ACCEPTED);
    QTest::newRow("denied") << int(MAV_RESULT_DENIED);
    QTest::newRow("failed") << int(MAV_RESULT_FAILED);
    QTest::newRow("unsupported") << int(MAV_RESULT_UNSUPPORTED);
}

void DeliveryControlTest::anyAcknowledgementEndsTheWait()
{
    QFETCH(int, result);
    _winchResult = result;
    DeliveryControl control;
    // Longer than the test waits: only the acknowledgement can end the wait.
    control.setAckTimeoutMsecs(60000);
    QVERIFY(control.sendAction(DeliveryControl::WinchDeliver));
    QVERIFY(control.waitingForAck());
    QTRY_VERIFY_WITH_TIMEOUT(!control.waitingForAck(), 3000);
    QCOMPARE(_fake->commandCount(MAV_CMD_DO_WINCH), 1);
}

void DeliveryControlTest::unansweredCommandWaitsUntilItsTimeOut()
{
    // With the winch silent, the time-out set below is what has to end the wait.
    _winchResult = -1;
    DeliveryControl control;
    control.setAckTimeoutMsecs(400);
    QSignalSpy waiting(&control, &DeliveryControl::waitingForAckChanged);
    QVERIFY(control.sendAction(DeliveryControl::WinchRetract));
    // The wait begins inside sendAction, before any event is processed, so the first change is
    // already counted when the call returns.
    QCOMPARE(waiting.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(_fake->commandCount(MAV_CMD_DO_WINCH), 1, 3000);
    // The spy waits for a new emission. The first was counted above, so this one is the end of the
    // wait.
    QVERIFY(waiting.wait(3000));
    QVERIFY(!control.waitingForAck());
}

void DeliveryControlTest::earlierTimeOutDoesNotEndALaterWait()
{
    _winchResult = -1;
    DeliveryControl control;
    // In milliseconds: the first send at 0 would time out at 600, the second at about 400 runs
    // until 1000. The check at about 750 falls between them, so it fails if the first time-out
    // still counts.
    control.setAckTimeoutMsecs(600);
    QVERIFY(control.sendAction(DeliveryControl::WinchDeliver));
    QTest::qWait(400);
    // A second action is accepted while the first is still unanswered, and it starts the time
    // anew.
    QVERIFY(control.sendAction(DeliveryControl::WinchHold));
    // The first send's time would end here; the second one's wait goes on.
    QTest::qWait(350);
    QVERIFY(control.waitingForAck());
    QTRY_VERIFY_WITH_TIMEOUT(!control.waitingForAck(), 3000);
}

void DeliveryControlTest::noVehicleSendsNothing()
{
    // With the fixture gone there is no vehicle manager at all, which is the first of the two
    // refusals tested here.
    cleanupTestCase();
    DeliveryControl control;
    QSignalSpy waiting(&control, &DeliveryControl::waitingForAckChanged);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("multivehicle manager is nullptr, returning")));
    QVERIFY(!control.sendAction(DeliveryControl::WinchDeliver));
    QVERIFY(!control.waitingForAck());
    QCOMPARE(waiting.count(), 0);

    // A manager without an active vehicle.
    VehicleFixture fixture;
    // The control was created before this fixture, yet the message now differs. It looks the
    // manager up at each send and does not keep what it found at construction.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Active vehicle is nullptr, returning")));
    QVERIFY(!control.sendAction(DeliveryControl::WinchDeliver));
    QVERIFY(!control.waitingForAck());
    QCOMPARE(waiting.count(), 0);
}

void DeliveryControlTest::fuzzyFloatSetters_data()
{
    // The rows fit Qt's fuzzy comparison of floats, which allows a difference of 1/100000 of the
    // smaller value. From 1 to 1.000001 the difference times 100000 is about 0.1, below 1, so
    // nothing changes. Against 0 the tolerance is 0, so 0.001 is a change.
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("to");
    QTest::addColumn<bool>("changes");
    QTest::newRow("1 to 1.000001") << 1.0f << 1.000001f << false;
    QTest::newRow("0 to 0.001") << 0.0f << 0.001f << true;
    QTest::newRow("0 to 0") << 0.0f << 0.0f << false;
    QTest::newRow("2 to 2.5") << 2.0f << 2.5f << true;
    QTest::newRow("1 to -1") << 1.0f << -1.0f << true;
}

void DeliveryControlTest::fuzzyFloatSetters()
{
    QFETCH(float, from);
    QFETCH(float, to);
    QFETCH(bool, changes);
    DeliveryControl control;
    control.setRate(from);
    control.setLengthLine(from);
    // The spies start after the first values are set, so a change from the default to the starting
    // value is not counted.
    QSignalSpy rate(&control, &DeliveryControl::rateChanged);
    QSignalSpy length(&control, &DeliveryControl::lengthLineChanged);
    control.setRate(to);
    control.setLengthLine(to);
    QCOMPARE(rate.count(), changes ? 1 : 0);
    QCOMPARE(length.count(), changes ? 1 : 0);

    WinchStatusUiAdapter adapter;
    adapter.setTension(from);
    QSignalSpy tension(&adapter, &WinchStatusUiAdapter::tensionChanged);
    adapter.setTension(to);
    QCOMPARE(tension.count(), changes ? 1 : 0);
}

void DeliveryControlTest::winchStatusFillsTheAdapter()
{
    WinchStatusUiAdapter* adapter = _vehicle->winchStatusUiAdapter();
    // Temperature is the signal to wait for because it is the one value that changes in both
    // halves of this test.
    QSignalSpy temperature(adapter, &WinchStatusUiAdapter::temperatureChanged);
    // Every field gets a different value, so two mixed up would show. Status 33 is 32 + 1,
    // dropping and healthy.
    _sendWinchStatus(3.25f, -0.5f, 1.75f, 24.5f, 2.25f, 33, -5);
    QVERIFY(temperature.wait(3000));
    QCOMPARE(adapter->lineLenght(), 3.25f);
    QCOMPARE(adapter->speed(), -0.5f);
    QCOMPARE(adapter->tension(), 1.75f);
    QCOMPARE(adapter->voltage(), 24.5f);
    QCOMPARE(adapter->current(), 2.25f);
    QCOMPARE(adapter->status(), 33);
    QCOMPARE(adapter->temperature(), -5);
    QVERIFY(adapter->healthy());
    QCOMPARE(adapter->extraStatus(), QStringLiteral("Dropping"));

    // The same values again tell of no change; a new one only of itself.
    QSignalSpy length(adapter, &WinchStatusUiAdapter::lineLenghtChanged);
    QSignalSpy status(adapter, &WinchStatusUiAdapter::statusChanged);
    QSignalSpy speed(adapter, &WinchStatusUiAdapter::speedChanged);
    // The repeated message should cause no signal, so there is nothing to wait for. The second one
    // differs in temperature alone, and once it has arrived the first has been handled too.
    _sendWinchStatus(3.25f, -0.5f, 1.75f, 24.5f, 2.25f, 33, -5);
    _sendWinchStatus(3.25f, -0.5f, 1.75f, 24.5f, 2.25f, 33, 7);
    QVERIFY(temperature.wait(3000));
    QCOMPARE(adapter->temperature(), 7);
    QCOMPARE(length.count(), 0);
    QCOMPARE(status.count(), 0);
    QCOMPARE(speed.count(), 0);
}

void DeliveryControlTest::statusFlags_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("healthy");
    QTest::addColumn<bool>("moving");
    QTest::addColumn<bool>("arrested");
    QTest::addColumn<bool>("loadPayload");
    QTest::addColumn<QString>("extra");
    // The texts follow a fixed precedence when several flags are set. 33 is 32 (dropping) + 1
    // (healthy); healthy has its own property and adds no text.
    QTest::newRow("healthy, dropping") << 33 << true << false << false << false << QStringLiteral("Dropping");
    // 2304 is 2048 (locking) + 256 (retracting), and retracting wins. The next row shows locking
    // by itself.
    QTest::newRow("retracting before locking") << 2304 << false << false << false << false << QStringLiteral("Retracting");
    QTest::newRow("locking") << 2048 << false << false << false << false << QStringLiteral("Locking");
    // 8193 is 8192 (load payload) + 1 (healthy). Load payload is a property of its own, so the
    // text stays empty.
    QTest::newRow("healthy, load payload") << 8193 << true << false << false << true << QString();
    QTest::newRow("moving, arresting, ground sense") << (4 | 64 | 128) << false << true << true << false
                                                     << QStringLiteral("GroundSense");
    QTest::newRow("dropping before all others") << (32 | 128 | 256 | 2048) << false << false << false << false
                                                << QStringLiteral("Dropping");
    // Follows a row that ends in Dropping, so a text left over from the last status would be
    // noticed.
    QTest::newRow("nothing") << 0 << false << false << false << false << QString();
}

void DeliveryControlTest::statusFlags()
{
    QFETCH(int, status);
    WinchStatusUiAdapter* adapter = _vehicle->winchStatusUiAdapter();
    // The adapter signals a status only when it differs, and the shared adapter may already hold
    // this one: winchStatusFillsTheAdapter leaves 33, which is also the first row. Flipping a bit
    // no row uses, 33 to 65569, makes the message a change again.
    if (status == adapter->status()) {
        adapter->setStatus(status ^ 0x10000);
    }
    QSignalSpy changed(adapter, &WinchStatusUiAdapter::statusChanged);
    _sendWinchStatus(0, 0, 0, 0, 0, uint32_t(status), 0);
    QVERIFY(changed.wait(3000));
    QCOMPARE(adapter->status(), status);
    QTEST(adapter->healthy(), "healthy");
    QTEST(adapter->moving(), "moving");
    QTEST(adapter->arrested(), "arrested");
    QTEST(adapter->loadPayload(), "loadPayload");
    QTEST(adapter->extraStatus(), "extra");
}

void DeliveryControlTest::shortWinchStatusIsZeroFilled()
{
    WinchStatusUiAdapter* adapter = _vehicle->winchStatusUiAdapter();
    // Values other than 0 are put in first, so a field the short message fails to overwrite would
    // keep its old value and show. It also makes status 0 a change the spy can wait for.
    adapter->setStatus(1);
    adapter->setTemperature(12);
    adapter->setCurrent(4);
    // MAVLink 2 trims trailing zero bytes: a status of 0 and temperature of 0 leave a
    // payload shorter than the message.
    QSignalSpy status(adapter, &WinchStatusUiAdapter::statusChanged);
    // On the wire come the 8-byte timestamp, the line length, the other 4-byte fields and last the
    // temperature, 34 bytes in all. With only the length set, 12 are sent, and the receiver has to
    // take the other 22 as zero.
    _sendWinchStatus(1.5f, 0, 0, 0, 0, 0, 0);
    QVERIFY(status.wait(3000));
    QCOMPARE(adapter->lineLenght(), 1.5f);
    QCOMPARE(adapter->current(), 0.f);
    QCOMPARE(adapter->status(), 0);
    QCOMPARE(adapter->temperature(), 0);
}

QTEST_GUILESS_MAIN(DeliveryControlTest)
#include "tst_DeliveryControl.moc"
