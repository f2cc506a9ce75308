/*
 * Sends commands through the protocol service to a scripted fake vehicle and checks what the
 * caller, the vehicle and the user each get to see. A typical test wires up the link with
 * _setUp(), gives the vehicle a rule for answering, sends a payload and then waits on two records:
 * the results that init() collects from the service's signal, and the commands the vehicle
 * received. The rule has to be in place before the send, because it decides how the vehicle reacts
 * to the first copy. Service, links, results and clock are renewed for each data row, so nothing
 * queued by one row reaches the next. Checks on elapsed time are lower bounds, while the waits for
 * results have generous limits, so a slow machine does not fail them.
 */
#include "ProtocolTestSupport.h"

#include <limits>

#include "CommandHandler.h"

// The command queue against a fake vehicle over a real UDP link. Timer durations
// are shortened: check every 20 ms, acknowledgement timeout 300 ms (600 ms on
// high-latency links).
class CommandQueueTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function, and around each row where a
    // function has data.
    void init();
    void cleanup();

    void defaultTimings();
    // A slot with the suffix _data fills the table from which the slot of the same name is run,
    // once per row.
    void retryTables_data();
    void retryTables();
    void triesAndTimeouts_data();
    void triesAndTimeouts();
    void answeredOnALaterTry();
    void heldTimeoutEndsAtTheHoldLimit_data();
    void heldTimeoutEndsAtTheHoldLimit();
    void resultsOfAcknowledgements_data();
    void resultsOfAcknowledgements();
    void ackRoutedBySenderComponent_data();
    void ackRoutedBySenderComponent();
    void twoDifferentCommandsResolvedIndependently();
    void duplicateRules_data();
    void duplicateRules();
    void inProgressHoldsTimeoutOff();
    void autotuneEndsOnFirstInProgress();
    void commandIntAndLongEncoding_data();
    void commandIntAndLongEncoding();
    void commandIntPositionOutOfRangeRefused_data();
    void commandIntPositionOutOfRangeRefused();
    void noAckSentOnceWhateverWaits();
    void noResponseText();
    void paramTransactionResults_data();
    void paramTransactionResults();
    void highLatencyDoublesTimeoutOfWaitingCommands();
    void linkRemovedWhileWaitingDropsCommand();
    void nullLinkPayloadIsDiscarded();
    void payloadsForAVehicle();

private:
    // One emission of mavCommandResult. The enums are kept as int so that a failed comparison
    // prints numbers. noResponse tells a silent vehicle from one that answered MAV_RESULT_FAILED,
    // as result is the same for both; at is the reading of _clock on arrival, in milliseconds.
    struct Result { int sys; int comp; int cmd; int result; bool noResponse; int progress; qint64 at; };
    void _setUp(bool highLatency = false);
    MAVLinkProtocol::CommandPayload _payload(MAV_CMD command, int compId = 1);

    // Built together with the test object, so the settings path and TMPDIR are redirected before
    // the first fixture creates a service or link manager.
    std::unique_ptr<IsolatedEnvironment>    _env = std::make_unique<IsolatedEnvironment>();
    std::unique_ptr<ProtocolFixture>        _f;
    std::unique_ptr<FakeVehicle>            _vehicle;
    LinkInterface*                          _link = nullptr;
    QList<Result>                           _results;
    QElapsedTimer                           _clock;

    // Expiry is noticed at a periodic check, so a timeout of 300 ms may be acted on some 20 ms
    // late or more, but not early. This is why the tests compare elapsed times with >=.
    static constexpr int kCheck = 20;
    static constexpr int kTimeout = 300;
    // Twice kTimeout, the same ratio as the 3000 and 6000 ms that defaultTimings() finds in an
    // untouched service.
    static constexpr int kHighLatencyTimeout = 600;
};

void CommandQueueTest::init()
{
    // The timeouts are left at their defaults here, which defaultTimings() depends on; tests that
    // want the short ones call _setUp() or set them directly.
    _f = std::make_unique<ProtocolFixture>();
    _results.clear();
    _clock.start();
    // Sender and receiver share a thread, so the lambda runs inside the emission: a result given
    // during sendMavCommand() is in _results when that call returns. The connection ends with the
    // protocol object that cleanup() destroys.
    connect(&_f->protocol, &MAVLinkProtocol::mavCommandResult, this,
            [this](int sys, int comp, MAV_CMD cmd, MAV_RESULT result, bool noResponse, int progress) {
        _results.append({ sys, comp, static_cast<int>(cmd), static_cast<int>(result), noResponse, progress, _clock.elapsed() });
    });
}

void CommandQueueTest::cleanup()
{
    // The fixture goes first: its destructor disconnects the links while the vehicle at the other
    // end still exists.
    _f.reset();
    _vehicle.reset();
    // The link belonged to the fixture's link manager, so the pointer must not outlive it into the
    // next row.
    _link = nullptr;
}

// Connects system 1, component 1 to the service with the short timeouts. Called by the test rather
// than by init(), because some tests need the default durations, no vehicle, or a high-latency
// link.
void CommandQueueTest::_setUp(bool highLatency)
{
    // Set before any command is sent, so the handler created by the first send works with these
    // durations.
    _f->protocol.setCommandTimeouts(kCheck, kTimeout, kHighLatencyTimeout);
    _vehicle = std::make_unique<FakeVehicle>(1, 1);
    const int t = _vehicle->addUdpTransport();
    QVERIFY(t >= 0);
    // The link sends to the port the vehicle was just given, so the vehicle's transport has to
    // exist first.
    _link = _f->addUdpLink("vehicle link", _vehicle->udpLocalPort(t), highLatency);
    QVERIFY(_link);
}

// The system is fixed at 1, that of the fake vehicle. Tries and flags keep the constructor's
// defaults, and tests change single fields afterwards. Call it after _setUp(), since it copies the
// current _link into the payload.
MAVLinkProtocol::CommandPayload CommandQueueTest::_payload(MAV_CMD command, int compId)
{
    return MAVLinkProtocol::CommandPayload(1, compId, _link, command);
}

void CommandQueueTest::defaultTimings()
{
    // Untouched service: the queue's own durations.
    FakeVehicle vehicle(1, 1);
    // A vehicle that keeps silent leaves both commands waiting, so their handlers can be examined
    // without an acknowledgement arriving in between.
    vehicle.setDefaultCommandRule([] { FakeVehicle::CommandRule r; r.neverAnswer = true; return r; }());
    const int t = vehicle.addUdpTransport();
    LinkInterface* normal = _f->addUdpLink("normal", vehicle.udpLocalPort(t));
    LinkInterface* slow = _f->addUdpLink("slow", vehicle.udpLocalPort(t), true);
    QVERIFY(normal && slow);
    _f->protocol.sendMavCommand(MAVLinkProtocol::CommandPayload(1, 1, normal, MAV_CMD_COMPONENT_ARM_DISARM));
    // System 2 need not exist: its handler is created by the send, and only its durations are
    // read. It takes 6000 ms from the high-latency link it was sent over.
    _f->protocol.sendMavCommand(MAVLinkProtocol::CommandPayload(2, 1, slow, MAV_CMD_COMPONENT_ARM_DISARM));
    CommandHandler* h1 = _f->protocol._findQueueEntry(1, 1);
    CommandHandler* h2 = _f->protocol._findQueueEntry(2, 1);
    QVERIFY(h1 && h2);
    // Handlers are kept per pair of system and component, so component 2 of system 1 has none
    // although component 1 does. Looking one up does not create it.
    QVERIFY(!_f->protocol._findQueueEntry(1, 2));
    QCOMPARE(h1->checkIntervalMsecs(), 500);
    QCOMPARE(h1->ackTimeoutMsecs(), 3000);
    QCOMPARE(h2->ackTimeoutMsecs(), 6000);
    // The switch reaches handlers that already exist, and only those of the given system, in both
    // directions: 3000 to 6000 here, 6000 to 3000 for system 2 below.
    _f->protocol.setHighLatency(1, true);
    QCOMPARE(h1->ackTimeoutMsecs(), 6000);
    _f->protocol.setHighLatency(2, false);
    QCOMPARE(h2->ackTimeoutMsecs(), 3000);
}

void CommandQueueTest::retryTables_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("tries");
    // Whether a second copy may be sent while the first still waits for its answer. It is
    // independent of tries: SET_CAMERA_ZOOM has three tries and allows copies, ARM_DISARM has one
    // try and does not.
    QTest::addColumn<bool>("duplicable");
    QTest::newRow("DO_SET_MODE")         << 176 << 3 << false;
    QTest::newRow("PREFLIGHT_STORAGE")   << 245 << 3 << false;
    QTest::newRow("RUN_PREARM_CHECKS")   << 401 << 3 << false;
    QTest::newRow("REQUEST_MESSAGE")     << 512 << 3 << false;
    QTest::newRow("SET_CAMERA_ZOOM")     << 531 << 3 << true;
    QTest::newRow("DO_ORBIT")            << 34  << 1 << true;
    QTest::newRow("DO_FIGURE_EIGHT")     << 35  << 1 << true;
    QTest::newRow("DO_REPOSITION")       << 192 << 1 << true;
    QTest::newRow("DO_SET_ROI_LOCATION") << 195 << 1 << true;
    QTest::newRow("DO_MOTOR_TEST")       << 209 << 1 << true;
    QTest::newRow("DO_AUTOTUNE_ENABLE")  << 212 << 1 << true;
    QTest::newRow("PARAM_TRANSACTION")   << 900 << 1 << true;
    QTest::newRow("ARM_DISARM")          << 400 << 1 << false;
    QTest::newRow("NAV_TAKEOFF")         << 22  << 1 << false;
}

void CommandQueueTest::retryTables()
{
    QFETCH(int, command);
    QFETCH(int, tries);
    QFETCH(bool, duplicable);
    QCOMPARE(MAVLinkProtocol::commandRetryCount(static_cast<MAV_CMD>(command)), tries);
    QCOMPARE(MAVLinkProtocol::canDuplicateCommand(static_cast<MAV_CMD>(command)), duplicable);
    // A null link does no harm here, because the payload is constructed but not sent. Without a
    // fifth argument maxTries comes from the table; with one, the given 7 wins for every command
    // in the rows.
    QCOMPARE(MAVLinkProtocol::CommandPayload(1, 1, nullptr, static_cast<MAV_CMD>(command)).maxTries, tries);
    QCOMPARE(MAVLinkProtocol::CommandPayload(1, 1, nullptr, static_cast<MAV_CMD>(command), 7).maxTries, 7);
}

void CommandQueueTest::triesAndTimeouts_data()
{
    QTest::addColumn<int>("command");
    // Tells the test which constructor to use; 0 is not itself passed on as a number of tries.
    QTest::addColumn<int>("maxTries");     // 0: from the table
    QTest::addColumn<int>("transmissions");
    QTest::newRow("one try")          << 400 << 0 << 1;
    QTest::newRow("three tries")      << 176 << 0 << 3;
    QTest::newRow("given five tries") << 400 << 5 << 5;
}

// Against a silent vehicle, the command is sent as often as its tries allow, then fails exactly
// once.
void CommandQueueTest::triesAndTimeouts()
{
    QFETCH(int, command);
    QFETCH(int, maxTries);
    QFETCH(int, transmissions);
    _setUp();
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _vehicle->setCommandRule(command, silent);

    const MAV_CMD cmd = static_cast<MAV_CMD>(command);
    _f->protocol.sendMavCommand(maxTries ? MAVLinkProtocol::CommandPayload(1, 1, _link, cmd, maxTries)
                                         : MAVLinkProtocol::CommandPayload(1, 1, _link, cmd));
    const qint64 sentAt = _clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 1, 10000);
    const Result r = _results[0];
    QCOMPARE(r.sys, 1);
    QCOMPARE(r.comp, 1);
    QCOMPARE(r.cmd, command);
    // The service makes up this result itself: nothing was received, so FAILED comes with
    // noResponse set and progress 0.
    QCOMPARE(r.result, static_cast<int>(MAV_RESULT_FAILED));
    QVERIFY(r.noResponse);
    QCOMPARE(r.progress, 0);
    // maxTries counts all transmissions, the first included: three tries mean three copies on the
    // wire, not one and three repeats.
    QCOMPARE(_vehicle->commandCount(command), transmissions);
    // Each transmission waited a full timeout before the next or the failure.
    QVERIFY2(r.at - sentAt >= transmissions * kTimeout, qPrintable(QString::number(r.at - sentAt)));
    // The sum above would also hold if all copies left at once and the failure came late. The gaps
    // between arrivals rule that out: each must be at least 300 - 100 = 200 ms.
    const auto& received = _vehicle->receivedCommands();
    for (int i = 1; i < received.count(); i++) {
        // Arrival times carry delivery jitter; without the wait the copies would come together.
        QVERIFY(received[i].msecsSinceStart - received[i - 1].msecsSinceStart >= kTimeout - kTimeout / 3);
        // Resent copies keep confirmation at 0, so the vehicle cannot tell a repeat by this field.
        QCOMPARE(received[i].confirmation, 0);
    }
    // Two timeouts are long enough for a surplus transmission or a second result to show up.
    QTest::qWait(2 * kTimeout);
    QCOMPARE(_results.count(), 1);
    QCOMPARE(_vehicle->commandCount(command), transmissions);
}

void CommandQueueTest::heldTimeoutEndsAtTheHoldLimit_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("transmissions");
    QTest::newRow("one try")     << 400 << 1;
    QTest::newRow("three tries") << 176 << 3;
}

// The vehicle's answer may be on its way from a sender not judged yet, and that goes on:
// the tries end as ever, and the time-out is told once the hold's limit is over.
void CommandQueueTest::heldTimeoutEndsAtTheHoldLimit()
{
    // The hold postpones the report and adds no transmissions. With one try the failure may come
    // after 300 + 600 = 900 ms at the earliest, with three tries after 900 + 600 = 1500 ms.
    QFETCH(int, command);
    QFETCH(int, transmissions);
    constexpr int kHoldLimit = 600;
    _setUp();
    // The predicate holds for system 1 throughout, so only the limit can end the wait. Without a
    // limit the caller would never hear of the failure.
    _f->protocol.setReplyHold([](int sysId) { return sysId == 1; }, kHoldLimit);
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _vehicle->setCommandRule(command, silent);

    _f->protocol.sendMavCommand(_payload(static_cast<MAV_CMD>(command)));
    const qint64 sentAt = _clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 1, 10000);
    QCOMPARE(_results[0].result, static_cast<int>(MAV_RESULT_FAILED));
    QVERIFY(_results[0].noResponse);
    QVERIFY2(_results[0].at - sentAt >= transmissions * kTimeout + kHoldLimit, qPrintable(QString::number(_results[0].at - sentAt)));
    QCOMPARE(_vehicle->commandCount(command), transmissions);
}

void CommandQueueTest::answeredOnALaterTry()
{
    _setUp();
    FakeVehicle::CommandRule rule;
    // DO_SET_MODE has three tries, so ignoring two leaves exactly the last one to be answered. The
    // acknowledgement then counts in full, and the earlier silence leaves no trace in the result.
    rule.ignoreFirst = 2;
    _vehicle->setCommandRule(MAV_CMD_DO_SET_MODE, rule);
    _f->protocol.sendMavCommand(_payload(MAV_CMD_DO_SET_MODE));
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 1, 10000);
    QCOMPARE(_results[0].result, static_cast<int>(MAV_RESULT_ACCEPTED));
    QVERIFY(!_results[0].noResponse);
    QCOMPARE(_vehicle->commandCount(MAV_CMD_DO_SET_MODE), 3);
}

void CommandQueueTest::resultsOfAcknowledgements_data()
{
    // MAV_RESULT_IN_PROGRESS, value 5, has no row because it normally does not finish a command;
    // inProgressHoldsTimeoutOff() and autotuneEndsOnFirstInProgress() deal with it.
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("showError");
    QTest::addColumn<bool>("showRefusal");
    QTest::addColumn<QString>("text");
    QTest::newRow("accepted")       << 0 << true  << true << "";
    QTest::newRow("temp rejected")  << 1 << true  << true << "Arm or disarm command temporarily rejected";
    QTest::newRow("denied")         << 2 << true  << true << "Arm or disarm command denied";
    QTest::newRow("unsupported")    << 3 << true  << true << "Arm or disarm command not supported";
    QTest::newRow("failed")         << 4 << true  << true << "Arm or disarm command failed";
    // Not accepted, yet without a text: cancelling is not told to the user even with both flags
    // set.
    QTest::newRow("cancelled")      << 6 << true  << true << "";
    QTest::newRow("denied, quiet")  << 2 << false << true << "";
    // The sender tells the refusal itself; the result still reaches it.
    QTest::newRow("denied, the sender tells it") << 2 << true << false << "";
}

// A refusal is shown to the user only if showError and showRefusal are both set, while the caller
// gets the result and its progress in every row.
void CommandQueueTest::resultsOfAcknowledgements()
{
    QFETCH(int, result);
    QFETCH(bool, showError);
    QFETCH(bool, showRefusal);
    QFETCH(QString, text);
    _setUp();
    FakeVehicle::CommandRule rule;
    rule.result = static_cast<MAV_RESULT>(result);
    // An arbitrary value other than 0, so that a progress lost on the way to the signal would be
    // noticed.
    rule.progress = 17;
    _vehicle->setCommandRule(MAV_CMD_COMPONENT_ARM_DISARM, rule);
    auto payload = _payload(MAV_CMD_COMPONENT_ARM_DISARM);
    payload.showError = showError;
    payload.showRefusal = showRefusal;
    _f->protocol.sendMavCommand(payload);
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 1, 5000);
    QCOMPARE(_results[0].result, result);
    QVERIFY(!_results[0].noResponse);
    QCOMPARE(_results[0].progress, 17);
    // Refusals appear as app messages. Error messages are used for a vehicle that does not
    // respond, see noResponseText(), and for a command refused before sending.
    QCOMPARE(_f->host.appMessages, text.isEmpty() ? QStringList() : QStringList({ text }));
    QVERIFY(_f->host.errorMessages.isEmpty());
    // Finished: no retry and no second result.
    QTest::qWait(kTimeout + 100);
    QCOMPARE(_results.count(), 1);
    QCOMPARE(_vehicle->commandCount(MAV_CMD_COMPONENT_ARM_DISARM), 1);
}

// An acknowledgement is matched by the component that sent it. Target 0 is no wildcard: an answer
// from component 1 does not settle a command sent to 0, which then fails like an unanswered one.
void CommandQueueTest::ackRoutedBySenderComponent_data()
{
    QTest::addColumn<int>("targetComp");
    QTest::addColumn<int>("ackComp");
    QTest::addColumn<bool>("answered");
    QTest::newRow("same component")             << 1 << 1 << true;
    QTest::newRow("to 0, acked by 1: no match") << 0 << 1 << false;
    QTest::newRow("to 1, acked by 2: no match") << 1 << 2 << false;
    QTest::newRow("camera component")           << 100 << 100 << true;
}

void CommandQueueTest::ackRoutedBySenderComponent()
{
    QFETCH(int, targetComp);
    QFETCH(int, ackComp);
    QFETCH(bool, answered);
    _setUp();
    FakeVehicle::CommandRule rule;
    rule.ackComponentId = ackComp;
    _vehicle->setCommandRule(MAV_CMD_COMPONENT_ARM_DISARM, rule);
    if (!answered) {
        // Besides silencing the warning, this makes the test fail if the warning does not come, so
        // it proves that the acknowledgement arrived and was turned away. It must be announced
        // before the send.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("_handleCommandAck: ACK for unqueued command sysID:compID"));
    }
    _f->protocol.sendMavCommand(_payload(MAV_CMD_COMPONENT_ARM_DISARM, targetComp));
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 1, 5000);
    QCOMPARE(_results[0].noResponse, !answered);
    QCOMPARE(_results[0].result, static_cast<int>(answered ? MAV_RESULT_ACCEPTED : MAV_RESULT_FAILED));
    // The result names the acknowledging component, or the target on silence.
    QCOMPARE(_results[0].comp, answered ? ackComp : targetComp);
}

void CommandQueueTest::twoDifferentCommandsResolvedIndependently()
{
    _setUp();
    FakeVehicle::CommandRule late;
    // One IN_PROGRESS acknowledgement delays the final answer to the first command by about 100
    // ms, so the second command, sent later, finishes first. Both wait in the same handler and are
    // told apart by command number.
    late.inProgressAcks = 1;
    late.inProgressIntervalMsecs = 100;
    late.result = MAV_RESULT_DENIED;
    _vehicle->setCommandRule(MAV_CMD_COMPONENT_ARM_DISARM, late);
    _f->protocol.sendMavCommand(_payload(MAV_CMD_COMPONENT_ARM_DISARM));
    _f->protocol.sendMavCommand(_payload(MAV_CMD_NAV_TAKEOFF));
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 2, 5000);
    QCOMPARE(_results[0].cmd, static_cast<int>(MAV_CMD_NAV_TAKEOFF));
    QCOMPARE(_results[0].result, static_cast<int>(MAV_RESULT_ACCEPTED));
    QCOMPARE(_results[1].cmd, static_cast<int>(MAV_CMD_COMPONENT_ARM_DISARM));
    QCOMPARE(_results[1].result, static_cast<int>(MAV_RESULT_DENIED));
    // Two commands in total: waiting for the first did not cause a resend, and the second was not
    // held back until the first was done.
    QCOMPARE(_vehicle->receivedCommands().count(), 2);
}

void CommandQueueTest::duplicateRules_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("transmissions");
    QTest::addColumn<int>("results");
    // The dropped copy is neither transmitted nor reported, so its sender gets no result of its
    // own: two sends give one transmission and one result.
    QTest::newRow("second ARM_DISARM dropped") << 400 << 1 << 1;
    QTest::newRow("second DO_REPOSITION sent") << 192 << 2 << 2;
    QTest::newRow("second ORBIT sent")         << 34  << 2 << 2;
}

void CommandQueueTest::duplicateRules()
{
    QFETCH(int, command);
    QFETCH(int, transmissions);
    QFETCH(int, results);
    _setUp();
    // The vehicle answers only the first copy; a second one in the queue runs out of tries.
    FakeVehicle::CommandRule rule;
    rule.inProgressAcks = 1;
    rule.inProgressIntervalMsecs = 100;
    _vehicle->setCommandRule(command, rule);
    const MAV_CMD cmd = static_cast<MAV_CMD>(command);
    // No events are processed between the two sends, so the first copy is certain to be waiting
    // when the second is submitted.
    _f->protocol.sendMavCommand(_payload(cmd));
    _f->protocol.sendMavCommand(_payload(cmd));
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->commandCount(command), transmissions, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), results, 5000);
    // Longer than one timeout, so a copy left in the queue would have run out and added a result.
    QTest::qWait(kTimeout + 100);
    QCOMPARE(_results.count(), results);
    QCOMPARE(_vehicle->commandCount(command), transmissions);
    // All answered: each copy's acknowledgements resolve the oldest waiting copy.
    for (const Result& r : qAsConst(_results)) {
        QCOMPARE(r.result, static_cast<int>(MAV_RESULT_ACCEPTED));
    }
}

void CommandQueueTest::inProgressHoldsTimeoutOff()
{
    _setUp();
    FakeVehicle::CommandRule rule;
    rule.inProgressAcks = 8;
    // 100 ms between acknowledgements against a timeout of 300 ms: each one arrives in time to
    // start the wait afresh.
    rule.inProgressIntervalMsecs = kTimeout / 3;
    // Without a final answer the command can end only by timing out, which shows that progress
    // reports postpone the timeout but do not switch it off.
    rule.finalAck = false;
    _vehicle->setCommandRule(MAV_CMD_PREFLIGHT_CALIBRATION, rule);
    _f->protocol.sendMavCommand(_payload(MAV_CMD_PREFLIGHT_CALIBRATION));

    // Eight IN_PROGRESS acknowledgements span 2.3 timeouts: no resend, no result.
    QTest::qWait(8 * kTimeout / 3);
    // 800 ms have passed, well beyond the 300 ms after which the single try would have failed
    // without the progress reports.
    QCOMPARE(_results.count(), 0);
    QCOMPARE(_vehicle->commandCount(MAV_CMD_PREFLIGHT_CALIBRATION), 1);
    // After they stop, the one try times out.
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 1, 5000);
    QVERIFY(_results[0].noResponse);
    QCOMPARE(_results[0].result, static_cast<int>(MAV_RESULT_FAILED));
}

// The exception to the rule above: for DO_AUTOTUNE_ENABLE the first IN_PROGRESS is itself the
// result and ends the command.
void CommandQueueTest::autotuneEndsOnFirstInProgress()
{
    _setUp();
    FakeVehicle::CommandRule rule;
    rule.inProgressAcks = 1;
    // With no final answer to come, a result that is not noResponse can only stem from the
    // IN_PROGRESS acknowledgement.
    rule.finalAck = false;
    rule.progress = 42;
    _vehicle->setCommandRule(MAV_CMD_DO_AUTOTUNE_ENABLE, rule);
    _f->protocol.sendMavCommand(_payload(MAV_CMD_DO_AUTOTUNE_ENABLE));
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 1, 5000);
    QCOMPARE(_results[0].result, static_cast<int>(MAV_RESULT_IN_PROGRESS));
    QCOMPARE(_results[0].progress, 42);
    QVERIFY(!_results[0].noResponse);
}

void CommandQueueTest::commandIntAndLongEncoding_data()
{
    QTest::addColumn<bool>("commandInt");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    // Held as double because it has to represent both forms exactly: a 32-bit integer for
    // COMMAND_INT and a float for COMMAND_LONG.
    QTest::addColumn<double>("expectX");
    QTest::addColumn<double>("expectY");
    QTest::newRow("int, positive")  << true  << 47.3976543 << 8.5455678 << 473976543.0 << 85455678.0;
    // Degrees are scaled by 1e7 and cut towards zero: -33.86881299 becomes -338688129.9 and is
    // sent as -338688129, where rounding would give -338688130.
    QTest::newRow("int, truncates") << true  << -33.86881299 << 151.20929999 << -338688129.0 << 1512092999.0;
    // COMMAND_LONG carries degrees as a float, so the expected value goes through float as well;
    // comparing with the double would fail on the lost digits.
    QTest::newRow("long, floats")   << false << 47.3976543 << 8.5455678 << double(float(47.3976543)) << double(float(8.5455678));
    // NaN: the position is not used, sent as INT32_MAX
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("int, NaN lat")   << true  << nan << 8.5455678 << 2147483647.0 << 85455678.0;
    QTest::newRow("int, NaN both")  << true  << nan << nan << 2147483647.0 << 2147483647.0;
    // The float form can carry NaN itself, so no substitute is needed. QCOMPARE counts two NaN
    // values as equal.
    QTest::newRow("long, NaN")      << false << nan << 1.0 << nan << 1.0;
    // the ends of the 32-bit range still fit
    QTest::newRow("int, limits")    << true  << 214.7483647 << -214.7483648 << 2147483647.0 << -2147483648.0;
}

void CommandQueueTest::commandIntAndLongEncoding()
{
    QFETCH(bool, commandInt);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, expectX);
    QFETCH(double, expectY);
    _setUp();
    // Changes the sender's system only; the component checked below stays at the service's default
    // of 190.
    _f->protocol.setSystemId(200);
    auto payload = _payload(MAV_CMD_DO_REPOSITION);
    // With error messages enabled, a position wrongly refused would leave one; the last line of
    // the test checks that none was shown, also for NaN and for the limits.
    payload.showError = true;
    payload.commandInt = commandInt;
    payload.frame = MAV_FRAME_GLOBAL_RELATIVE_ALT_INT;
    payload.param1 = -1;
    payload.param2 = 1;
    payload.param3 = 2.5f;
    payload.param4 = 3.5f;
    payload.param5 = lat;
    payload.param6 = lon;
    payload.param7 = 120.5f;
    _f->protocol.sendMavCommand(payload);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->receivedCommands().count(), 1, 5000);
    const FakeVehicle::ReceivedCommand c = _vehicle->receivedCommands()[0];
    QCOMPARE(c.commandInt, commandInt);
    QCOMPARE(c.senderSystem, 200);
    QCOMPARE(c.senderComponent, 190);
    QCOMPARE(c.targetSystem, 1);
    QCOMPARE(c.targetComponent, 1);
    QCOMPARE(c.command, static_cast<uint16_t>(MAV_CMD_DO_REPOSITION));
    QCOMPARE(c.param1, -1.0f);
    QCOMPARE(c.param2, 1.0f);
    QCOMPARE(c.param3, 2.5f);
    QCOMPARE(c.param4, 3.5f);
    QCOMPARE(c.param5, expectX);
    QCOMPARE(c.param6, expectY);
    QCOMPARE(c.param7, 120.5f);
    // COMMAND_LONG has no frame field, so the frame set in the payload is lost there and the
    // vehicle records 0.
    QCOMPARE(static_cast<int>(c.frame), commandInt ? static_cast<int>(MAV_FRAME_GLOBAL_RELATIVE_ALT_INT) : 0);
    QVERIFY(_f->host.errorMessages.isEmpty());
}

void CommandQueueTest::commandIntPositionOutOfRangeRefused_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<bool>("ack");
    const double inf = std::numeric_limits<double>::infinity();
    // 214.7483648 degrees scale to 2147483648, one more than INT32_MAX; -214.7483649 in the next
    // row gives one less than INT32_MIN. The nearest values that still fit are in the limits row
    // of commandIntAndLongEncoding_data().
    QTest::newRow("lat just above")  << 214.7483648 << 8.0 << true;
    QTest::newRow("lat just below")  << -214.7483649 << 8.0 << true;
    QTest::newRow("lon far out")     << 47.0 << 1e10 << true;
    // Infinity is refused, unlike NaN, which stands for a position that is not used.
    QTest::newRow("lon -infinity")   << 47.0 << -inf << true;
    QTest::newRow("lat +infinity")   << inf << 8.0 << true;
    QTest::newRow("without ack")     << 47.0 << 400.0 << false;
}

// A position that COMMAND_INT cannot carry is not sent at all (a wrapped or saturated
// value would send the vehicle elsewhere): the caller learns that the command failed.
void CommandQueueTest::commandIntPositionOutOfRangeRefused()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(bool, ack);
    _setUp();
    auto payload = _payload(MAV_CMD_DO_REPOSITION);
    payload.commandInt = true;
    payload.frame = MAV_FRAME_GLOBAL_INT;
    payload.showError = true;
    payload.ack = ack;
    payload.param5 = lat;
    payload.param6 = lon;
    _f->protocol.sendMavCommand(payload);

    if (ack) {
        // Checked without waiting: the refusal is reported from within sendMavCommand(), so
        // callers must be ready for the result before that call returns.
        QCOMPARE(_results.count(), 1);
        QCOMPARE(_results[0].cmd, static_cast<int>(MAV_CMD_DO_REPOSITION));
        QCOMPARE(_results[0].result, static_cast<int>(MAV_RESULT_FAILED));
        // The failure was decided locally, so it is not passed off as a vehicle that kept silent.
        QCOMPARE(_results[0].noResponse, false);
    } else {
        // A payload without ack gets no result even when it is refused; the error message is then
        // the only sign of it.
        QCOMPARE(_results.count(), 0);
    }
    QCOMPARE(_f->host.errorMessages.count(), 1);
    QVERIFY2(_f->host.errorMessages[0].contains(QStringLiteral("out of range")), qPrintable(_f->host.errorMessages[0]));

    // Nothing reaches the vehicle, and the queue holds nothing that would be resent.
    auto later = _payload(MAV_CMD_DO_REPOSITION);
    later.commandInt = true;
    later.param5 = 47.0;
    later.param6 = 8.0;
    // A valid command serves as a marker: it shows that the path to the vehicle works, so a count
    // of one means the refused command was not sent. DO_REPOSITION allows copies, so a leftover
    // entry would not suppress it.
    _f->protocol.sendMavCommand(later);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->receivedCommands().count(), 1, 5000);
    // Three check intervals give the queue time to send anything it might still hold.
    QTest::qWait(3 * kCheck);
    QCOMPARE(_vehicle->receivedCommands().count(), 1);
    // 47.0 degrees times 1e7, which identifies the command received as the later one.
    QCOMPARE(_vehicle->receivedCommands()[0].param5, 470000000.0);
}

// A payload without ack bypasses the queue: it goes out once, gets no result, and is not dropped
// as a duplicate although the same command, which allows no copies, is still waiting.
void CommandQueueTest::noAckSentOnceWhateverWaits()
{
    _setUp();
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _vehicle->setCommandRule(MAV_CMD_COMPONENT_ARM_DISARM, silent);
    _f->protocol.sendMavCommand(_payload(MAV_CMD_COMPONENT_ARM_DISARM));
    auto once = _payload(MAV_CMD_COMPONENT_ARM_DISARM);
    once.ack = false;
    _f->protocol.sendMavCommand(once);
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 1, 5000);      // only the queued one reports
    QTest::qWait(kTimeout);
    QCOMPARE(_results.count(), 1);
    QCOMPARE(_vehicle->commandCount(MAV_CMD_COMPONENT_ARM_DISARM), 2);

    // Without ack nothing is queued: no handler for a fresh target.
    auto other = MAVLinkProtocol::CommandPayload(1, 50, _link, MAV_CMD_COMPONENT_ARM_DISARM);
    other.ack = false;
    _f->protocol.sendMavCommand(other);
    // The send created no handler for component 50. With ack set, a handler appears even if the
    // command is discarded, see nullLinkPayloadIsDiscarded().
    QVERIFY(!_f->protocol._findQueueEntry(1, 50));
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->commandCount(MAV_CMD_COMPONENT_ARM_DISARM), 3, 5000);
}

void CommandQueueTest::noResponseText()
{
    _setUp();
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _vehicle->setDefaultCommandRule(silent);
    auto shown = _payload(MAV_CMD_COMPONENT_ARM_DISARM);
    shown.showError = true;
    _f->protocol.sendMavCommand(shown);
    // Sent without showError: it times out and reports a result like the others but adds no
    // message, hence three results and two messages.
    _f->protocol.sendMavCommand(_payload(MAV_CMD_NAV_TAKEOFF));
    // A sender that tells refusals itself still hears here that the vehicle kept silent.
    auto ownRefusals = _payload(MAV_CMD_DO_VTOL_TRANSITION);
    ownRefusals.showError = true;
    ownRefusals.showRefusal = false;
    _f->protocol.sendMavCommand(ownRefusals);
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 3, 5000);
    QCOMPARE(_f->host.errorMessages.count(), 2);
    // The name comes from the host, which has a friendly one for this command. For the other
    // command the recording host passes the question to its base class, and the text falls back to
    // the number.
    QVERIFY(_f->host.errorMessages.contains(QStringLiteral("Vehicle did not respond to command: Arm or disarm")));
    QVERIFY2(_f->host.errorMessages.contains(QStringLiteral("Vehicle did not respond to command: MAV_CMD(3000)")),
             qPrintable(_f->host.errorMessages.join('|')));
    QVERIFY(_f->host.appMessages.isEmpty());
}

void CommandQueueTest::paramTransactionResults_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("accepted")    << true  << 0;
    QTest::newRow("denied")      << true  << 2;
    QTest::newRow("no response") << false << 4;
}

// PARAM_TRANSACTION reports through a signal of its own, which carries param1 and param3 of the
// request so that the receiver can tell which action the result belongs to.
void CommandQueueTest::paramTransactionResults()
{
    QFETCH(bool, answer);
    QFETCH(int, result);
    _setUp();
    FakeVehicle::CommandRule rule;
    rule.neverAnswer = !answer;
    // Has no effect in the row without an answer: there the expected 4, MAV_RESULT_FAILED, is
    // produced by the timeout.
    rule.result = static_cast<MAV_RESULT>(result);
    _vehicle->setCommandRule(MAV_CMD_PARAM_TRANSACTION, rule);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::mavCommandParamResult);
    auto payload = _payload(MAV_CMD_PARAM_TRANSACTION);
    payload.param1 = 1;     // commit
    payload.param3 = 2;
    _f->protocol.sendMavCommand(payload);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QCOMPARE(spy[0][0].toInt(), 1);
    QCOMPARE(spy[0][1].value<MAV_CMD>(), MAV_CMD_PARAM_TRANSACTION);
    QCOMPARE(static_cast<int>(spy[0][2].value<MAV_RESULT>()), result);
    QCOMPARE(spy[0][3].toBool(), !answer);
    QCOMPARE(spy[0][4].toInt(), 1);
    QCOMPARE(spy[0][5].toInt(), 2);
    // mavCommandResult is not emitted as well, so a listener to that signal alone does not hear of
    // these commands.
    QCOMPARE(_results.count(), 0);
}

void CommandQueueTest::highLatencyDoublesTimeoutOfWaitingCommands()
{
    _setUp();
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _vehicle->setDefaultCommandRule(silent);
    // Taken before the sends: each command's wait counts from its own send.
    const qint64 sentAt = _clock.elapsed();
    _f->protocol.sendMavCommand(_payload(MAV_CMD_COMPONENT_ARM_DISARM));
    // Component 2 has a handler of its own, so the test covers two handlers of the same system.
    _f->protocol.sendMavCommand(_payload(MAV_CMD_NAV_TAKEOFF, 2));
    // Both commands are already waiting with a timeout of 300 ms. Each has a single try, so a
    // result before 600 ms would mean that the longer timeout applied only to later sends.
    _f->protocol.setHighLatency(1, true);
    QTRY_COMPARE_WITH_TIMEOUT(_results.count(), 2, 5000);
    for (const Result& r : qAsConst(_results)) {
        QVERIFY2(r.at - sentAt >= kHighLatencyTimeout, qPrintable(QString::number(r.at - sentAt)));
    }
}

void CommandQueueTest::linkRemovedWhileWaitingDropsCommand()
{
    _setUp();
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _vehicle->setDefaultCommandRule(silent);
    // DO_SET_MODE has tries left after the first, so a resend falls due after 300 ms and finds the
    // link gone. A command with one try would not reach that point.
    _f->protocol.sendMavCommand(_payload(MAV_CMD_DO_SET_MODE));
    // The first copy must have gone out before the link is removed, so that the expected warning
    // comes from the resend.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->commandCount(MAV_CMD_DO_SET_MODE), 1, 5000);
    QTest::ignoreMessage(QtWarningMsg, "CommandHandler::_sendCommand(): Invalid link (deleted) - Command 176 discarded.");
    _f->linkManager.disconnectLink(_link);
    QTest::qWait(2 * kTimeout);
    // A command dropped for want of a link gives no result, not even a failure; the caller is not
    // told.
    QCOMPARE(_results.count(), 0);
    // The handler itself remains, empty, and can be looked up after its last command is gone.
    QCOMPARE(_f->protocol._findQueueEntry(1, 1)->count(), 0);
}

void CommandQueueTest::nullLinkPayloadIsDiscarded()
{
    // No vehicle or link is needed, so only the timeouts are set instead of calling _setUp().
    _f->protocol.setCommandTimeouts(kCheck, kTimeout, kHighLatencyTimeout);
    QTest::ignoreMessage(QtWarningMsg, "CommandHandler::_sendCommand(): Invalid link (deleted) - Command 400 discarded.");
    _f->protocol.sendMavCommand(MAVLinkProtocol::CommandPayload(1, 1, nullptr, MAV_CMD_COMPONENT_ARM_DISARM));
    CommandHandler* handler = _f->protocol._findQueueEntry(1, 1);
    // The handler is created before the link is examined, so it exists although the command was
    // never queued for an answer.
    QVERIFY(handler);
    QCOMPARE(handler->ackTimeoutMsecs(), kTimeout);
    QCOMPARE(handler->count(), 0);
    // Long enough for a timeout and the check after it, so an entry wrongly kept would have
    // reported a failure.
    QTest::qWait(kTimeout + 50);
    QCOMPARE(_results.count(), 0);
}

namespace {
// What a payload takes from a vehicle.
struct VehicleLike {
    // The payload constructors accept a type that offers these three calls, so no real vehicle is
    // needed. 7 and 25 differ from each other and from the 1 used elsewhere, so swapped or fixed
    // ids would show.
    int id() const { return 7; }
    int defaultComponentId() const { return 25; }
    LinkInterface* priorityLink() const { return link; }
    LinkInterface* link = nullptr;
};
}

// Examines freshly constructed payloads; nothing is sent, so the ids need not match the fake
// vehicle.
void CommandQueueTest::payloadsForAVehicle()
{
    _setUp();
    VehicleLike vehicle;
    vehicle.link = _link;
    const MAVLinkProtocol::CommandPayload arm(&vehicle, MAV_CMD_COMPONENT_ARM_DISARM);
    QCOMPARE(arm.sysId, 7);
    QCOMPARE(arm.compId, 25);
    QCOMPARE(arm.link, _link);
    // The number of tries follows the command here too: one for arming, three for DO_SET_MODE
    // below.
    QCOMPARE(arm.maxTries, 1);
    QVERIFY(arm.ack);
    QVERIFY(!arm.commandInt);
    QVERIFY(!arm.showError);
    QCOMPARE(arm.tryCount, 0);
    // The timer is not started by construction, so time between building a payload and sending it
    // does not count towards the timeout.
    QVERIFY(!arm.timer.isValid());
    QCOMPARE(MAVLinkProtocol::CommandPayload(&vehicle, MAV_CMD_DO_SET_MODE).maxTries, 3);
    const MAVLinkProtocol::MessageRequest request(&vehicle, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    QCOMPARE(request.sysId, 7);
    QCOMPARE(request.compId, 25);
    QCOMPARE(request.link, _link);
    QCOMPARE(request.timeoutMsecs, 500);
    // Both flags start out false, so a new request counts neither its acknowledgement nor the
    // message itself as received.
    QVERIFY(!request.commandAckReceived);
    QVERIFY(!request.messageArrived);
}

// Sockets, timers and signals need an event loop but no display, so the application is created
// without a GUI. The include that follows is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(CommandQueueTest)
#include "tst_CommandQueue.moc"
