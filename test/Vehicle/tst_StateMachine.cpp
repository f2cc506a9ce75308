// The state-function sequencer on a small machine of its own, and the initial connect
// sequence on an offline vehicle, where nothing answers and every waiting step has to
// end by its time-out.

#include <QSignalSpy>
#include <QtTest>

#include "FirmwarePluginManager.h"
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
    enum Behaviour { Finish, Wait, WaitWithTimeout };

    TestMachine() : StateMachine(nullptr) {}

    int             stateCount() const override { return 4; }
    const StateFn*  rgStates() const override   { return _states; }
    void            statesCompleted() const override { completedCount++; }

    using StateMachine::_startStateTimeout;

    Behaviour       behaviour[4] = { Finish, Finish, Finish, Finish };
    int             timeoutMsecs = 50;
    QList<int>      runs;
    QList<int>      timeouts;
    mutable int     completedCount = 0;
    bool            advanceOnTimeout = true;

    static void s0(StateMachine* m) { static_cast<TestMachine*>(m)->_run(0); }
    static void s1(StateMachine* m) { static_cast<TestMachine*>(m)->_run(1); }
    static void s2(StateMachine* m) { static_cast<TestMachine*>(m)->_run(2); }
    static void s3(StateMachine* m) { static_cast<TestMachine*>(m)->_run(3); }
    static void notInTable(StateMachine*) {}

protected:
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
        runs.append(index);
        switch (behaviour[index]) {
        case Finish:
            advance();
            break;
        case Wait:
            break;
        case WaitWithTimeout:
            _startStateTimeout(timeoutMsecs);
            break;
        }
    }

    static const StateFn _states[4];
};

const StateMachine::StateFn TestMachine::_states[4] = { TestMachine::s0, TestMachine::s1, TestMachine::s2, TestMachine::s3 };

} // namespace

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
};

void StateMachineTest::initialState()
{
    TestMachine machine;
    QVERIFY(!machine.active());
    QCOMPARE(machine.stateIndex(), -1);
}

void StateMachineTest::runsInOrderAndCompletesOnce()
{
    TestMachine machine;
    machine.behaviour[1] = TestMachine::Wait;
    machine.start();
    QCOMPARE(machine.runs, QList<int>({ 0, 1 }));
    QVERIFY(machine.active());
    QCOMPARE(machine.stateIndex(), 1);

    // States 2 and 3 finish at once: one chain of nested calls to the end.
    machine.advance();
    QCOMPARE(machine.runs, QList<int>({ 0, 1, 2, 3 }));
    QVERIFY(!machine.active());
    QCOMPARE(machine.stateIndex(), 4);
    QCOMPARE(machine.completedCount, 1);

    machine.advance();
    QCOMPARE(machine.completedCount, 1);
    QCOMPARE(machine.runs.count(), 4);
}

void StateMachineTest::inactiveMachineIgnoresAdvanceAndMove()
{
    TestMachine machine;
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
    QCOMPARE(progress.last().at(0).toFloat(), 2.0f / 31.0f);
}

void StateMachineTest::forceCompleteOnlyWhileActive()
{
    VehicleTestEnvironment environment;
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &firmwarePluginManager);
    InitialConnectStateMachine* machine = vehicle.initialConnectStateMachine();
    machine->setStateTimeoutMsecs(60000);

    machine->forceComplete();
    QCOMPARE(machine->stateIndex(), -1);
    QVERIFY(!machine->active());

    QSignalSpy progress(machine, &InitialConnectStateMachine::progressUpdate);
    machine->start();
    machine->forceComplete();
    QVERIFY(!machine->active());
    QCOMPARE(machine->stateIndex(), int(InitialConnectStateMachine::cStates));
    QCOMPARE(progress.count(), 3);  // 0 at start, 1 at the end, then 0
    QCOMPARE(progress.at(1).at(0).toFloat(), 1.0f);
    QCOMPARE(progress.at(2).at(0).toFloat(), 0.0f);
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
    vehicle.standardModes()->setRequestResultTimeoutMsecs(30);

    QSignalSpy progress(machine, &InitialConnectStateMachine::progressUpdate);
    QSignalSpy vehicleProgress(&vehicle, &Vehicle::loadProgressChanged);
    QSignalSpy capabilities(&vehicle, &Vehicle::capabilityBitsChanged);
    QSignalSpy planComplete(&vehicle, &Vehicle::initialPlanRequestCompleteChanged);
    machine->start();
    QTRY_VERIFY_WITH_TIMEOUT(!machine->active(), 5000);

    QCOMPARE(capabilities.count(), 1);
    QVERIFY(vehicle.capabilityBitsKnown());
    QCOMPARE(vehicle.capabilityBits(), quint64(0));
    QCOMPARE(planComplete.count(), 1);
    QVERIFY(vehicle.initialPlanRequestComplete());
    QVERIFY(!vehicle.standardModes()->hasModes());

    // Progress never falls back until the final 0, and reaches 1 before it.
    QList<float> values;
    for (const QList<QVariant>& args : progress) {
        values.append(args.at(0).toFloat());
    }
    QCOMPARE(values.last(), 0.0f);
    values.removeLast();
    QCOMPARE(values.last(), 1.0f);
    for (int i = 1; i < values.count(); i++) {
        QVERIFY2(values[i] >= values[i - 1], qPrintable(QStringLiteral("step %1: %2 after %3").arg(i).arg(values[i]).arg(values[i - 1])));
    }
    // The vehicle shows the progress only while the sequence runs.
    QCOMPARE(vehicle.loadProgress(), 0.0f);
    QCOMPARE(vehicleProgress.last().at(0).toFloat(), 0.0f);
}

void StateMachineTest::maxProtoVersionOnlyLowers()
{
    VehicleTestEnvironment environment;
    FirmwarePluginManager firmwarePluginManager(nullptr, nullptr);
    Vehicle vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR, &firmwarePluginManager);
    QSignalSpy requested(&vehicle, &Vehicle::requestProtocolVersion);

    QMetaObject::invokeMethod(&vehicle, "_setMaxProtoVersion", Q_ARG(unsigned, 200u));
    QMetaObject::invokeMethod(&vehicle, "_setMaxProtoVersion", Q_ARG(unsigned, 100u));
    QMetaObject::invokeMethod(&vehicle, "_setMaxProtoVersion", Q_ARG(unsigned, 200u));
    QCOMPARE(vehicle.maxProtoVersion(), 100u);
    QCOMPARE(requested.count(), 2);
    QCOMPARE(requested.at(0).at(0).toUInt(), 200u);
    QCOMPARE(requested.at(1).at(0).toUInt(), 100u);
}

void StateMachineTest::ongoingProgress_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("ongoing");

    const int loading = ProgressStatusMetadata::Loading;
    const int success = ProgressStatusMetadata::Success;
    const int error = ProgressStatusMetadata::Error;
    const int undefined = ProgressStatusMetadata::Undefined;
    QTest::newRow("empty")                  << QStringList() << QList<int>() << false;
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
    QCOMPARE(changed.count(), ids.count());
    QCOMPARE(vehicle.progressStatusList().count(), ids.count());
    QCOMPARE(vehicle.isOngoingProgress(), ongoing);
    QCOMPARE(vehicle.property("isOngoingProgress").toBool(), ongoing);
}

QTEST_GUILESS_MAIN(StateMachineTest)
#include "tst_StateMachine.moc"
