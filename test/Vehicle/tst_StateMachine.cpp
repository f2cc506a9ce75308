// The state-function sequencer on a small machine of its own, and the initial connect
// sequence on an offline vehicle, where nothing answers and every waiting step has to
// end by its time-out.

#include <QSignalSpy>
#include <QtTest>

#include "FirmwarePluginManager.h"
#include "MAVLinkProtocol.h"
#include "UDPLink.h"
#include "InitialConnectStateMachine.h"
#include "Utility/ProgressStatusMetadata.h"
#include "StandardModes.h"
#include "StateMachine.h"
#include "Vehicle.h"
#include "VehicleTestSupport.h"

namespace {

// Four states; what each does is set per test: finish at once, wait, or wait with a
// time-out. Every run and every time-out is recorded.
class TestMachine : public StateMachine
{
public:
    // Finish calls advance() from inside the state function, Wait returns and leaves the next move
    // to the test, and WaitWithTimeout arms a timer before it returns.
    enum Behaviour { Finish, Wait, WaitWithTimeout };

    TestMachine() : StateMachine(nullptr) {}

    // Has to equal the length of _states, since the base class knows the table just as a pointer
    // and this count.
    int             stateCount() const override { return 4; }
    const StateFn*  rgStates() const override   { return _states; }
    // The method is const, hence the mutable counter. It counts instead of setting a flag, so that
    // a second completion would show.
    void            statesCompleted() const override { completedCount++; }

    using StateMachine::_startStateTimeout;

    // Read when a state is entered, so a test sets its entries before start(). Left alone, the
    // machine runs to its end within start().
    Behaviour       behaviour[4] = { Finish, Finish, Finish, Finish };
    int             timeoutMsecs = 50;
    QList<int>      runs;
    QList<int>      timeouts;
    mutable int     completedCount = 0;
    bool            advanceOnTimeout = true;

    // The table holds plain function pointers that take the base class, so the states are static
    // members that cast back. The cast holds because this table is used by TestMachine alone.
    static void s0(StateMachine* m) { static_cast<TestMachine*>(m)->_run(0); }
    static void s1(StateMachine* m) { static_cast<TestMachine*>(m)->_run(1); }
    static void s2(StateMachine* m) { static_cast<TestMachine*>(m)->_run(2); }
    static void s3(StateMachine* m) { static_cast<TestMachine*>(m)->_run(3); }
    // Has the signature of a state but no place in _states, for testing move() with a function
    // that cannot be found.
    static void notInTable(StateMachine*) {}

protected:
    // Called with the index of the state whose time ran out. The call to advance() here is what
    // takes the machine on to the next state.
    void stateTimedOut(int stateIndex) override
    {
        timeouts.append(stateIndex);
        if (advanceOnTimeout) {
            advance();
        }
    }

private:
    void _run(int index)
    {
        // Recorded before advance(), which runs the following states before it returns. Recorded
        // afterwards, a chain through 0, 1, 2 and 3 would be listed backwards.
        runs.append(index);
        switch (behaviour[index]) {
        case Finish:
            advance();
            break;
        case Wait:
            break;
        case WaitWithTimeout:
            // The timer fires from the event loop, so a test has to wait with
            // QTRY_VERIFY_WITH_TIMEOUT or qWait for it to take effect.
            _startStateTimeout(timeoutMsecs);
            break;
        }
    }

    static const StateFn _states[4];
};

// The order here is the order of the run, and a state's index is its place in this table: move(s3)
// leads to index 3.
const StateMachine::StateFn TestMachine::_states[4] = { TestMachine::s0, TestMachine::s1, TestMachine::s2, TestMachine::s3 };

// A link that is not connected to anything, reporting itself as a log replay or an
// optical-flow sensor link.
class SkipLink : public LinkInterface
{
public:
    // The optical-flow property is handed to the base class, while the log replay one is answered
    // by the override below.
    SkipLink(QSharedPointer<LinkConfiguration>& config, bool px4Flow, bool logReplay)
        : LinkInterface(config, px4Flow), _logReplay(logReplay) {}
    QString getName() const override { return QStringLiteral("skip"); }
    void    requestReset() override {}
    bool    isConnected() const override { return true; }
    bool    isLogReplay() override { return _logReplay; }

private:
    void _writeBytes(const QByteArray) override {}
    bool _connect() override { return true; }
    void _disconnect() override {}
    bool _logReplay;
};

} // namespace

// The tests up to timeoutOfEarlierStateNotDeliveredLater use TestMachine; the others use a
// Vehicle, most of them with its InitialConnectStateMachine. Where a test takes the steps itself,
// the state time-out is set to 60000 ms so that it cannot interfere; where time-outs are to end
// the steps, it is set to 100 ms.
class StateMachineTest : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void runsInOrderAndCompletesOnce();
    void inactiveMachineIgnoresAdvanceAndMove();
    void moveJumpsToItsState();
    void moveToUnknownStateDoesNothing();
    void stateTimeoutEndsWaitingState();
    void timeoutDroppedWhenStateFinishesFirst();
    void timeoutOfEarlierStateNotDeliveredLater();

    void advanceIfIgnoresOtherStates();
    void forceCompleteOnlyWhileActive();
    void offlineSequenceEndsByTimeouts();
    void maxProtoVersionOnlyLowers();
    void ongoingProgress_data();
    void ongoingProgress();
    void autopilotVersion_data();
    void autopilotVersion();
    void resultOfOtherSystemIgnored();
    void skipByLinkType_data();
    void skipByLinkType();

private:
    // The offline-editing vehicle starts with its protocol version and capabilities known;
    // the connect sequence tests want a vehicle not heard from yet.
    static void asVehicleNotHeardYet(Vehicle& vehicle);
};

void StateMachineTest::initialState()
{
    TestMachine machine;
    QVERIFY(!machine.active());
    // -1 means not started. It differs from 0, the first state, and from the index after the end,
    // which is the number of states.
    QCOMPARE(machine.stateIndex(), -1);
}

void StateMachineTest::runsInOrderAndCompletesOnce()
{
    TestMachine machine;
    machine.behaviour[1] = TestMachine::Wait;
    machine.start();
    // State 0 finished inside start() and led straight on to state 1, which waits.
    QCOMPARE(machine.runs, QList<int>({ 0, 1 }));
    QVERIFY(machine.active());
    QCOMPARE(machine.stateIndex(), 1);

    // States 2 and 3 finish at once: one chain of nested calls to the end.
    machine.advance();
    QCOMPARE(machine.runs, QList<int>({ 0, 1, 2, 3 }));
    QVERIFY(!machine.active());
    // After the last state the index rests one past the table, at 4 of states 0 to 3.
    QCOMPARE(machine.stateIndex(), 4);
    QCOMPARE(machine.completedCount, 1);

    // A late advance() after the end must neither complete the machine a second time nor run a
    // state again.
    machine.advance();
    QCOMPARE(machine.completedCount, 1);
    QCOMPARE(machine.runs.count(), 4);
}

void StateMachineTest::inactiveMachineIgnoresAdvanceAndMove()
{
    TestMachine machine;
    // Without the check for an active machine, advance() would step from -1 to 0 and so start the
    // machine without start().
    machine.advance();
    machine.move(TestMachine::s2);
    QVERIFY(machine.runs.isEmpty());
    QCOMPARE(machine.stateIndex(), -1);
    QCOMPARE(machine.completedCount, 0);
}

void StateMachineTest::moveJumpsToItsState()
{
    TestMachine machine;
    for (auto& b : machine.behaviour) {
        b = TestMachine::Wait;
    }
    machine.start();
    // Goes from state 0 directly to 3; states 1 and 2 are passed over without running. Leaving 3,
    // the last one, completes the machine as in an ordinary run.
    machine.move(TestMachine::s3);
    QCOMPARE(machine.runs, QList<int>({ 0, 3 }));
    QCOMPARE(machine.stateIndex(), 3);
    machine.advance();
    QVERIFY(!machine.active());
    QCOMPARE(machine.completedCount, 1);
}

void StateMachineTest::moveToUnknownStateDoesNothing()
{
    TestMachine machine;
    machine.behaviour[0] = TestMachine::Wait;
    machine.start();
    // The function is not in the table, so there is no index to go to: the machine keeps waiting
    // in state 0, and that state is not run again.
    machine.move(TestMachine::notInTable);
    QCOMPARE(machine.runs, QList<int>({ 0 }));
    QCOMPARE(machine.stateIndex(), 0);
    QVERIFY(machine.active());
}

void StateMachineTest::stateTimeoutEndsWaitingState()
{
    TestMachine machine;
    machine.behaviour[1] = TestMachine::WaitWithTimeout;
    machine.behaviour[2] = TestMachine::WaitWithTimeout;
    machine.start();
    QCOMPARE(machine.stateIndex(), 1);
    // Waiting here runs the event loop. After 50 ms the time-out of state 1 leads to state 2,
    // which arms its own; after that one, state 3 finishes at once. This takes about 100 ms, and
    // the 2000 ms leave room for a slow computer.
    QTRY_VERIFY_WITH_TIMEOUT(!machine.active(), 2000);
    QCOMPARE(machine.timeouts, QList<int>({ 1, 2 }));
    QCOMPARE(machine.runs, QList<int>({ 0, 1, 2, 3 }));
    QCOMPARE(machine.completedCount, 1);
}

void StateMachineTest::timeoutDroppedWhenStateFinishesFirst()
{
    TestMachine machine;
    machine.behaviour[1] = TestMachine::WaitWithTimeout;
    machine.behaviour[2] = TestMachine::Wait;
    machine.timeoutMsecs = 100;
    machine.start();
    machine.advance();              // state 1 answered in time
    QCOMPARE(machine.stateIndex(), 2);
    // 250 ms is well past the 100 ms armed by state 1. State 2 arms no timer, so a time-out
    // recorded here could come from state 1 alone.
    QTest::qWait(250);
    QVERIFY(machine.timeouts.isEmpty());
    QCOMPARE(machine.stateIndex(), 2);
}

void StateMachineTest::timeoutOfEarlierStateNotDeliveredLater()
{
    // A time-out armed by state 0 that is still pending when the machine jumps on
    // belongs to state 0 only.
    TestMachine machine;
    machine.behaviour[0] = TestMachine::Wait;
    machine.behaviour[3] = TestMachine::Wait;
    machine.start();
    // Armed from the test while the machine waits in state 0, so the time-out belongs to that
    // state. Leaving by move() has to drop it just as advance() does: delivered in state 3, it
    // would call advance() there and complete the machine.
    machine._startStateTimeout(50);
    machine.move(TestMachine::s3);
    QTest::qWait(200);
    QVERIFY(machine.timeouts.isEmpty());
    QCOMPARE(machine.stateIndex(), 3);
}

void StateMachineTest::advanceIfIgnoresOtherStates()
{
    VehicleTestEnvironment environment;
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &firmwarePluginManager);
    InitialConnectStateMachine* machine = vehicle.initialConnectStateMachine();
    QVERIFY(machine);
    QVERIFY(!machine->active());   // the offline vehicle never starts it

    // The test completes the steps by hand; with a minute to go, no real time-out can come in
    // between.
    machine->setStateTimeoutMsecs(60000);
    QSignalSpy progress(machine, &InitialConnectStateMachine::progressUpdate);
    machine->start();
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::RequestCapabilities));
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.last().at(0).toFloat(), 0.0f);

    // A completion of another step, or of no step at all, moves nothing.
    machine->advanceIf(InitialConnectStateMachine::RequestParameters);
    machine->advanceIf(static_cast<InitialConnectStateMachine::State>(12));
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::RequestCapabilities));
    QCOMPARE(progress.count(), 1);

    machine->advanceIf(InitialConnectStateMachine::RequestCapabilities);
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::RequestStandardModes));
    // The same completion again is late and ignored.
    machine->advanceIf(InitialConnectStateMachine::RequestCapabilities);
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::RequestStandardModes));
    // Progress counts the parts of the steps already passed, not the step number over the number
    // of steps: here 2 parts of 31, about 0.065. The protocol version step lies in between and
    // ended at once, as the offline vehicle already knows its version.
    QCOMPARE(progress.last().at(0).toFloat(), 2.0f / 31.0f);
}

void StateMachineTest::forceCompleteOnlyWhileActive()
{
    VehicleTestEnvironment environment;
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &firmwarePluginManager);
    InitialConnectStateMachine* machine = vehicle.initialConnectStateMachine();
    machine->setStateTimeoutMsecs(60000);

    // Before start() there is nothing to complete: the index stays at -1 and does not jump to the
    // end.
    machine->forceComplete();
    QCOMPARE(machine->stateIndex(), -1);
    QVERIFY(!machine->active());

    QSignalSpy progress(machine, &InitialConnectStateMachine::progressUpdate);
    machine->start();
    machine->forceComplete();
    QVERIFY(!machine->active());
    // cStates is one past the last step, the same end position that a full run reaches.
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::cStates));
    QCOMPARE(progress.count(), 3);  // 0 at start, 1 at the end, then 0
    QCOMPARE(progress.at(1).at(0).toFloat(), 1.0f);
    QCOMPARE(progress.at(2).at(0).toFloat(), 0.0f);
    // The vehicle follows the machine's progress, so the closing 0 is what clears its own value.
    QCOMPARE(vehicle.loadProgress(), 0.0f);
}

void StateMachineTest::offlineSequenceEndsByTimeouts()
{
    // No protocol service and no link: no step gets an answer, every waiting step
    // has to end by its time-out and the sequence still reaches its end.
    VehicleTestEnvironment environment;
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &firmwarePluginManager);
    InitialConnectStateMachine* machine = vehicle.initialConnectStateMachine();
    machine->setStateTimeoutMsecs(100);
    // StandardModes times the result of its requests by itself, apart from the step time-out, so
    // it has to be shortened separately.
    vehicle.standardModes()->setRequestResultTimeoutMsecs(30);

    QSignalSpy progress(machine, &InitialConnectStateMachine::progressUpdate);
    QSignalSpy vehicleProgress(&vehicle, &Vehicle::loadProgressChanged);
    QSignalSpy capabilities(&vehicle, &Vehicle::capabilityBitsChanged);
    QSignalSpy planComplete(&vehicle, &Vehicle::initialPlanRequestCompleteChanged);
    machine->start();
    QTRY_VERIFY_WITH_TIMEOUT(!machine->active(), 5000);

    // The bits are announced once although no answer came, and they count as known with the value
    // 0: silence is settled as no capabilities, and the sequence can go on.
    QCOMPARE(capabilities.count(), 1);
    QVERIFY(vehicle.capabilityBitsKnown());
    QCOMPARE(vehicle.capabilityBits(), quint64(0));
    // The plan counts as complete in the same way, with no plan received.
    QCOMPARE(planComplete.count(), 1);
    QVERIFY(vehicle.initialPlanRequestComplete());
    QVERIFY(!vehicle.standardModes()->hasModes());

    // Progress never falls back until the final 0, and reaches 1 before it.
    QList<float> values;
    for (const QList<QVariant>& args : progress) {
        values.append(args.at(0).toFloat());
    }
    // The closing 0 is taken off first, since it would break the rising order checked below. What
    // remains has to end in 1.
    QCOMPARE(values.last(), 0.0f);
    values.removeLast();
    QCOMPARE(values.last(), 1.0f);
    // Equal neighbours are allowed, as a step may report the value already reached; a fall is not.
    for (int i = 1; i < values.count(); i++) {
        QVERIFY2(values[i] >= values[i - 1], qPrintable(QStringLiteral("step %1: %2 after %3").arg(i).arg(values[i]).arg(values[i - 1])));
    }
    // The vehicle shows the progress only while the sequence runs.
    QCOMPARE(vehicle.loadProgress(), 0.0f);
    QCOMPARE(vehicleProgress.last().at(0).toFloat(), 0.0f);
}

// Takes back what the offline vehicle starts with, so that version and capabilities have to come
// from the connect sequence. It must be called before the machine starts. A _maxProtoVersion of 0
// means that none is set yet, so the first version offered is accepted whatever its size.
void StateMachineTest::asVehicleNotHeardYet(Vehicle& vehicle)
{
    vehicle._protocolVersionKnown = false;
    vehicle._protocolVersionFromMessage = 0;
    vehicle._maxProtoVersion = 0;
    vehicle._capabilityBitsKnown = false;
    vehicle._capabilityBits = 0;
}

void StateMachineTest::maxProtoVersionOnlyLowers()
{
    VehicleTestEnvironment environment;
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &firmwarePluginManager);
    asVehicleNotHeardYet(vehicle);
    QSignalSpy requested(&vehicle, &Vehicle::requestProtocolVersion);

    // From unset, 200 is taken; 100 is lower and taken too; the second 200 would raise the version
    // again and is ignored. Hence two signals for three calls.
    vehicle._setMaxProtoVersion(200u);
    vehicle._setMaxProtoVersion(100u);
    vehicle._setMaxProtoVersion(200u);
    QCOMPARE(vehicle.maxProtoVersion(), 100u);
    QCOMPARE(requested.count(), 2);
    QCOMPARE(requested.at(0).at(0).toUInt(), 200u);
    QCOMPARE(requested.at(1).at(0).toUInt(), 100u);
}

void StateMachineTest::ongoingProgress_data()
{
    // ids and codes run in parallel, one entry for each task, and have to be of equal length.
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("ongoing");

    const int loading = ProgressStatusMetadata::Loading;
    const int success = ProgressStatusMetadata::Success;
    const int error = ProgressStatusMetadata::Error;
    const int undefined = ProgressStatusMetadata::Undefined;
    QTest::newRow("empty")                  << QStringList() << QList<int>() << false;
    // This id is left out of account even while it is loading. In the last row it is loading as
    // well, but there "Camera" makes the progress ongoing.
    QTest::newRow("visual navigation only") << QStringList({ "Veridon" }) << QList<int>({ loading }) << false;
    QTest::newRow("one task loading")       << QStringList({ "Apps" }) << QList<int>({ loading }) << true;
    QTest::newRow("tasks done")             << QStringList({ "Apps", "Camera" }) << QList<int>({ success, error }) << false;
    QTest::newRow("undefined is not loading") << QStringList({ "Apps" }) << QList<int>({ undefined }) << false;
    QTest::newRow("second one loading")     << QStringList({ "Veridon", "Apps", "Camera" }) << QList<int>({ loading, success, loading }) << true;
}

void StateMachineTest::ongoingProgress()
{
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, codes);
    QFETCH(bool, ongoing);

    VehicleTestEnvironment environment;
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &firmwarePluginManager);
    QSignalSpy changed(&vehicle, &Vehicle::progressStatusListChanged);
    for (int i = 0; i < ids.count(); i++) {
        vehicle.appendProgressStatus(new ProgressStatusMetadata(ids[i], static_cast<ProgressStatusMetadata::ProgressStatusCode>(codes[i])));
    }
    // One signal for each entry appended, and none for the empty row.
    QCOMPARE(changed.count(), ids.count());
    QCOMPARE(vehicle.progressStatusList().count(), ids.count());
    QCOMPARE(vehicle.isOngoingProgress(), ongoing);
    // Reads the same answer by its property name through the meta-object, as QML does, so the
    // property has to exist under this name.
    QCOMPARE(vehicle.property("isOngoingProgress").toBool(), ongoing);
}

void StateMachineTest::autopilotVersion_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("failureCode");
    QTest::addColumn<uint>("flightSwVersion");
    QTest::addColumn<uint>("middlewareSwVersion");
    QTest::addColumn<QByteArray>("customVersion");      // flight_custom_version, 8 bytes
    QTest::addColumn<QList<int>>("firmwareVersion");    // major, minor, patch, type
    QTest::addColumn<QList<int>>("firmwareCustomVersion");
    QTest::addColumn<QList<int>>("firmwareOemVersion");
    QTest::addColumn<QString>("gitHash");
    QTest::addColumn<bool>("uidSet");

    const int px4 = MAV_AUTOPILOT_PX4;
    const int generic = MAV_AUTOPILOT_GENERIC;
    const int ok = MAVLinkProtocol::RequestMessageSucceeded;
    const QList<int> unset3 = { -1, -1, -1 };
    const QByteArray bytes1to8("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    // One byte for each part from the top: 1, 14, 2 and the release type in the lowest byte, which
    // reads as 1.14.2 beta.
    const uint sw = (1u << 24) | (14u << 16) | (2u << 8) | FIRMWARE_VERSION_TYPE_BETA;
    // Reads as 2.3.4. The 0xFF in the lowest byte has no place in the expected version and must
    // not spill into the other three parts.
    const uint middleware = (2u << 24) | (3u << 16) | (4u << 8) | 0xFF;

    // PX4 uses the eight custom bytes twice. The first three are the custom version with the major
    // number last, so 01 02 03 gives 3.2.1. All eight, printed in hex from last to first, are the
    // hash.
    QTest::newRow("PX4") << px4 << ok << sw << middleware << bytes1to8
                         << QList<int>({ 1, 14, 2, FIRMWARE_VERSION_TYPE_BETA }) << QList<int>({ 3, 2, 1 })
                         << QList<int>({ 2, 3, 4 }) << "0807060504030201" << true;
    // A version word of 0 means not set and leaves -1 in the three numbers. The custom bytes have
    // no such rule, so zeros there read as version 0.0.0 and as a hash of sixteen zeros.
    QTest::newRow("PX4 without versions") << px4 << ok << 0u << 0u << QByteArray(8, '\0')
                         << QList<int>({ -1, -1, -1, FIRMWARE_VERSION_TYPE_OFFICIAL }) << QList<int>({ 0, 0, 0 })
                         << unset3 << "0000000000000000" << true;
    // Other firmware sends the hash as text, which ends at the first zero byte, and has no custom
    // or OEM version in these fields. The length of 8 is given because the QByteArray constructor
    // would otherwise stop after "abc".
    QTest::newRow("generic, text hash") << generic << ok << sw << middleware << QByteArray("abc\0\0\0\0\0", 8)
                         << QList<int>({ 1, 14, 2, FIRMWARE_VERSION_TYPE_BETA }) << unset3 << unset3 << "abc" << true;
    // Eight characters fill the field and leave no terminator, so the reader has to stop after
    // eight.
    QTest::newRow("generic, 8 characters") << generic << ok << 0u << 0u << QByteArray("12345678", 8)
                         << QList<int>({ -1, -1, -1, FIRMWARE_VERSION_TYPE_OFFICIAL }) << unset3 << unset3 << "12345678" << true;
    // The row gives the same versions as the first one, but none is expected: after a failed
    // request the message is not read and the vehicle keeps its unset values.
    QTest::newRow("no answer") << px4 << int(MAVLinkProtocol::RequestMessageCommandNotAcked) << sw << middleware << bytes1to8
                         << QList<int>({ -1, -1, -1, FIRMWARE_VERSION_TYPE_OFFICIAL }) << unset3 << unset3 << "" << false;
    QTest::newRow("refused") << px4 << int(MAVLinkProtocol::RequestMessageCommandFailed) << sw << middleware << bytes1to8
                         << QList<int>({ -1, -1, -1, FIRMWARE_VERSION_TYPE_OFFICIAL }) << unset3 << unset3 << "" << false;
}

void StateMachineTest::autopilotVersion()
{
    QFETCH(int, firmware);
    QFETCH(int, failureCode);
    QFETCH(uint, flightSwVersion);
    QFETCH(uint, middlewareSwVersion);
    QFETCH(QByteArray, customVersion);
    QFETCH(QList<int>, firmwareVersion);
    QFETCH(QList<int>, firmwareCustomVersion);
    QFETCH(QList<int>, firmwareOemVersion);
    QFETCH(QString, gitHash);
    QFETCH(bool, uidSet);

    // The machine of an offline vehicle (system id 0) listens to this protocol service;
    // the results are handed to it as the service reports them.
    VehicleTestEnvironment environment;
    MAVLinkProtocol protocol(nullptr, nullptr);
    // The service is registered before the vehicle is built, so that the vehicle's machine can
    // find it and listen to it.
    registerVehicleServices(nullptr, &protocol, nullptr);
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    Vehicle vehicle(static_cast<MAV_AUTOPILOT>(firmware), MAV_TYPE_QUADROTOR, &firmwarePluginManager);
    // Without this the vehicle would count its capabilities and version as known from the start,
    // and the checks on where they come from would show nothing.
    asVehicleNotHeardYet(vehicle);
    InitialConnectStateMachine* machine = vehicle.initialConnectStateMachine();
    machine->setStateTimeoutMsecs(60000);
    machine->start();
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::RequestCapabilities));

    mavlink_autopilot_version_t version;
    memset(&version, 0, sizeof(version));
    version.capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY;
    version.flight_sw_version = flightSwVersion;
    version.middleware_sw_version = middlewareSwVersion;
    // Copies a fixed eight bytes, so customVersion must have at least that many in each row.
    memcpy(version.flight_custom_version, customVersion.constData(), 8);
    version.uid = 0x1122334455667788ull;
    mavlink_message_t message;
    // Packed with system id 0, that of the offline vehicle; a result from another system would be
    // ignored.
    mavlink_msg_autopilot_version_encode_chan(0, 1, MAVLINK_COMM_0, &message, &version);
    if (failureCode != MAVLinkProtocol::RequestMessageSucceeded) {
        // A failed request reports an empty message of the requested id.
        memset(&message, 0, sizeof(message));
        // The machine tells by this id which request failed. The system id stays 0 from the memset
        // and so matches the vehicle.
        message.msgid = MAVLINK_MSG_ID_AUTOPILOT_VERSION;
    }

    QSignalSpy capabilities(&vehicle, &Vehicle::capabilityBitsChanged);
    QSignalSpy protocolVersion(&vehicle, &Vehicle::requestProtocolVersion);
    // The result has to be handled within this emit: the checks below follow directly and no event
    // loop runs in between.
    emit protocol.mavRequestMessageResult(static_cast<MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t>(failureCode), message);

    QCOMPARE(QList<int>({ vehicle.firmwareMajorVersion(), vehicle.firmwareMinorVersion(), vehicle.firmwarePatchVersion(),
                          vehicle.firmwareVersionType() }), firmwareVersion);
    QCOMPARE(QList<int>({ vehicle.firmwareCustomMajorVersion(), vehicle.firmwareCustomMinorVersion(),
                          vehicle.firmwareCustomPatchVersion() }), firmwareCustomVersion);
    QCOMPARE(QList<int>({ vehicle.firmwareOemMajorVersion(), vehicle.firmwareOemMinorVersion(),
                          vehicle.firmwareOemPatchVersion() }), firmwareOemVersion);
    QCOMPARE(vehicle.gitHash(), gitHash);
    // uidSet is false in the rows with a failed request, where the vehicle keeps the id 0 and,
    // further down, capability bits of 0.
    QCOMPARE(vehicle.vehicleUID(), uidSet ? qulonglong(version.uid) : qulonglong(0));
    QCOMPARE(capabilities.count(), 1);
    QVERIFY(vehicle.capabilityBitsKnown());
    QCOMPARE(vehicle.capabilityBits(), uidSet ? quint64(version.capabilities) : quint64(0));
    // Both sources known (the protocol version step follows at once): version from the message.
    QCOMPARE(protocolVersion.count(), 1);
    // Expected in the failed rows too, so the version does not depend on the capability bits,
    // which are 0 there.
    QCOMPARE(vehicle.maxProtoVersion(), 200u);
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::RequestStandardModes));

    // protocol is a local object, so the registration is cleared before it goes out of scope; a
    // later test would otherwise find a pointer to a destroyed service.
    registerVehicleServices(nullptr, nullptr, nullptr);
}

void StateMachineTest::resultOfOtherSystemIgnored()
{
    VehicleTestEnvironment environment;
    MAVLinkProtocol protocol(nullptr, nullptr);
    registerVehicleServices(nullptr, &protocol, nullptr);
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &firmwarePluginManager);
    asVehicleNotHeardYet(vehicle);
    InitialConnectStateMachine* machine = vehicle.initialConnectStateMachine();
    machine->setStateTimeoutMsecs(60000);
    machine->start();

    mavlink_message_t message;
    memset(&message, 0, sizeof(message));
    // Two near misses, each wrong in one respect: first the right message id from system 7, then
    // the vehicle's own system id 0 with the id of another message. Both report a failure, which
    // would otherwise end the step with capabilities known as 0.
    message.sysid = 7;
    message.msgid = MAVLINK_MSG_ID_AUTOPILOT_VERSION;
    emit protocol.mavRequestMessageResult(MAVLinkProtocol::RequestMessageCommandNotAcked, message);
    message.sysid = 0;
    message.msgid = MAVLINK_MSG_ID_HEARTBEAT;
    emit protocol.mavRequestMessageResult(MAVLinkProtocol::RequestMessageCommandNotAcked, message);
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::RequestCapabilities));
    QVERIFY(!vehicle.capabilityBitsKnown());

    registerVehicleServices(nullptr, nullptr, nullptr);
}

void StateMachineTest::skipByLinkType_data()
{
    QTest::addColumn<bool>("px4Flow");
    QTest::addColumn<bool>("logReplay");
    // One property is set in each row, to show that either one is enough for skipping.
    QTest::newRow("log replay")     << false << true;
    QTest::newRow("optical flow")   << true << false;
}

void StateMachineTest::skipByLinkType()
{
    // On a replayed log or an optical-flow link nothing is asked of the vehicle:
    // no capabilities, no protocol version, no mission; the sequence still ends.
    QFETCH(bool, px4Flow);
    QFETCH(bool, logReplay);

    VehicleTestEnvironment environment;
    QSharedPointer<LinkConfiguration> config(new UDPConfiguration(QStringLiteral("skip")));
    // Declared before the vehicle, so that it outlives the vehicle, which keeps using it as its
    // priority link.
    SkipLink link(config, px4Flow, logReplay);
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    // Built on a link, the vehicle starts its connect sequence inside the constructor, unlike the
    // offline one, where the tests call start() themselves.
    Vehicle vehicle(&link, 9, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &firmwarePluginManager, nullptr, nullptr);
    InitialConnectStateMachine* machine = vehicle.initialConnectStateMachine();
    QCOMPARE(vehicle.priorityLink(), static_cast<LinkInterface*>(&link));
    // Capabilities and protocol version were skipped during construction; the
    // standard modes wait for a result that cannot come.
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::RequestStandardModes));
    // Skipped is not the same as unanswered: here the bits stay unknown, whereas a time-out in
    // offlineSequenceEndsByTimeouts makes them known as 0.
    QVERIFY(!vehicle.capabilityBitsKnown());

    QSignalSpy protocolVersion(&vehicle, &Vehicle::requestProtocolVersion);
    // The machine comes into being and starts within the vehicle's constructor, so the times can
    // be shortened just afterwards, with the sequence already under way.
    machine->setStateTimeoutMsecs(100);
    vehicle.standardModes()->setRequestResultTimeoutMsecs(20);
    QTRY_VERIFY_WITH_TIMEOUT(!machine->active(), 5000);
    QVERIFY(!vehicle.capabilityBitsKnown());
    QCOMPARE(protocolVersion.count(), 0);
    // No mission was asked for, yet the plan is marked complete, so that whatever waits for it
    // does not wait without end.
    QVERIFY(vehicle.initialPlanRequestComplete());
}

// No window system is needed, but the QCoreApplication is: the time-outs come through its event
// loop.
QTEST_GUILESS_MAIN(StateMachineTest)
#include "tst_StateMachine.moc"
