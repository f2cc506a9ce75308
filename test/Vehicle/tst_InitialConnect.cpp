// The initial connect sequence and the standard modes of a vehicle made by the
// multi-vehicle manager from a fake vehicle over UDP loopback. The command queue and
// the parameter manager run with short time-outs so that the failure paths end quickly.

#include <QSignalSpy>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

#include "FakeFtpServer.h"
#include "FakeParameterServer.h"
#include "InitialConnectStateMachine.h"
#include "MAVLinkFTPManager.h"
#include "RallyPointManager.h"
#include "MissionManager.h"
#include "GeoFenceManager.h"
#include "ParameterManager.h"
#include "Registry.h"
#include "StandardModes.h"
#include "VehicleTestSupport.h"

namespace {

constexpr int kAckTimeoutMsecs = 150;

// What the sequence reported, from the vehicle's first moment on.
struct SequenceRecorder
{
    QList<float> machineProgress;
    QList<float> vehicleProgress;
    float        progressAtCreation = -1;
    bool         ended = false;

    void attach(Vehicle* vehicle)
    {
        InitialConnectStateMachine* machine = vehicle->initialConnectStateMachine();
        progressAtCreation = vehicle->loadProgress();
        QObject::connect(machine, &InitialConnectStateMachine::progressUpdate, machine, [this, machine](float value) {
            machineProgress.append(value);
            if (!machine->active()) {
                ended = true;
            }
        });
        QObject::connect(vehicle, &Vehicle::loadProgressChanged, vehicle, [this](float value) { vehicleProgress.append(value); });
    }
};

FakeVehicle::FlightMode mode(uint32_t customMode, uint8_t standardMode, const QByteArray& name = QByteArray(), uint32_t properties = 0)
{
    FakeVehicle::FlightMode m;
    m.customMode = customMode;
    m.standardMode = standardMode;
    m.name = name;
    m.properties = properties;
    return m;
}

int availableModesRequests(const FakeVehicle& fake)
{
    int count = 0;
    for (const FakeVehicle::ReceivedCommand& c : fake.receivedCommands()) {
        if (c.command == MAV_CMD_REQUEST_MESSAGE && int(c.param1) == MAVLINK_MSG_ID_AVAILABLE_MODES) {
            count++;
        }
    }
    return count;
}

} // namespace

class InitialConnectTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fullSequence();
    void silentVehicleSequenceEnds();
    void parametersStillLoadingAreReported();
    void stepsBeforeParametersShareTheirTime_data();
    void stepsBeforeParametersShareTheirTime();
    void standardModesOverTheWire_data();
    void standardModesOverTheWire();
    void currentModeFollows();
    void monitorRefetches();
    void downloadedRegistryKeepsItsText();
    void registryWithoutDataIsLeftOut();
    void planLoadBeforeItsStep_data();
    void planLoadBeforeItsStep();

private:
    // A fake vehicle on its own link; the vehicle is made by the manager and recorded
    // from its creation on.
    Vehicle* _connect(FakeVehicle& fake, SequenceRecorder& recorder,
                      int stateTimeoutMsecs = InitialConnectStateMachine::kStateTimeoutMsecs,
                      int stepsBeforeParametersMsecs = InitialConnectStateMachine::kStepsBeforeParametersMsecs);

    VehicleFixture* _f = nullptr;
};

void InitialConnectTest::init()
{
    _f = new VehicleFixture();
    _f->protocol.setCommandTimeouts(20, kAckTimeoutMsecs, 2 * kAckTimeoutMsecs);
}

void InitialConnectTest::cleanup()
{
    delete _f;
    _f = nullptr;
}

Vehicle* InitialConnectTest::_connect(FakeVehicle& fake, SequenceRecorder& recorder, int stateTimeoutMsecs, int stepsBeforeParametersMsecs)
{
    QObject::connect(&_f->manager, &MultiVehicleManager::vehicleAdded, &_f->manager,
                     [&recorder, stateTimeoutMsecs, stepsBeforeParametersMsecs](Vehicle* vehicle) {
        recorder.attach(vehicle);
        vehicle->parameterManager()->setTimeScaleForTesting(20);
        vehicle->initialConnectStateMachine()->setStateTimeoutMsecs(stateTimeoutMsecs);
        vehicle->initialConnectStateMachine()->setStepsBeforeParametersMsecs(stepsBeforeParametersMsecs);
    });
    if (!_f->connectVehicle(fake, QStringLiteral("fake"))) {
        return nullptr;
    }
    fake.startHeartbeats(100);
    return _f->waitForVehicle(fake.systemId());
}

void InitialConnectTest::fullSequence()
{
    FakeVehicle fake(3, 1);
    FakeVehicle::AutopilotVersion version;
    version.capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE;
    version.flightSwVersion = (1u << 24) | (14u << 16) | (2u << 8) | FIRMWARE_VERSION_TYPE_BETA;
    for (int i = 0; i < 8; i++) {
        version.flightCustomVersion[i] = static_cast<uint8_t>(i + 1);
    }
    version.uid = 0x0102030405060708ull;
    fake.setAutopilotVersion(version);
    fake.setAvailableModes({ mode(0x10000, 1), mode(0x20000, 4), mode(0x30000, 0, "Hold"), mode(0x40000, 6) });
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 120);
    params.setStreamPace(10, 2);

    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder);
    QVERIFY(vehicle);
    QSignalSpy planComplete(vehicle, &Vehicle::initialPlanRequestCompleteChanged);

    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 15000);
    InitialConnectStateMachine* machine = vehicle->initialConnectStateMachine();
    QVERIFY(!machine->active());

    // Capabilities and versions from AUTOPILOT_VERSION.
    QVERIFY(vehicle->capabilityBitsKnown());
    QCOMPARE(vehicle->capabilityBits(), quint64(version.capabilities));
    QCOMPARE(vehicle->firmwareMajorVersion(), 1);
    QCOMPARE(vehicle->firmwareMinorVersion(), 14);
    QCOMPARE(vehicle->firmwarePatchVersion(), 2);
    QCOMPARE(vehicle->firmwareVersionType(), int(FIRMWARE_VERSION_TYPE_BETA));
    QCOMPARE(vehicle->firmwareCustomMajorVersion(), 3);
    QCOMPARE(vehicle->firmwareCustomMinorVersion(), 2);
    QCOMPARE(vehicle->firmwareCustomPatchVersion(), 1);
    QCOMPARE(vehicle->gitHash(), QStringLiteral("0807060504030201"));
    QCOMPARE(vehicle->vehicleUID(), qulonglong(version.uid));
    QCOMPARE(vehicle->maxProtoVersion(), 200u);

    // Standard modes, named after the custom version 3.2 (standard mode 6 lowered to 5).
    QVERIFY(vehicle->standardModes()->hasModes());
    QCOMPARE(vehicle->standardModes()->modes().count(), 4);
    QCOMPARE(vehicle->standardModes()->flightMode(0x40000), QStringLiteral("Return"));
    QCOMPARE(vehicle->flightModes(), QStringList({ "Position", "Altitude", "Hold" }));

    // Parameters loaded.
    QVERIFY(vehicle->parameterManager()->parametersReady());
    QVERIFY(!vehicle->parameterManager()->missingParameters());
    QCOMPARE(vehicle->parameterManager()->parameterNames(1).count(), 120);

    QCOMPARE(planComplete.count(), 1);
    QVERIFY(vehicle->initialPlanRequestComplete());
    // No registry download yet: the registry of the vehicle's model is in place.
    QVERIFY(vehicle->registryLoaded());

    // Progress: rises to 1 without ever falling back, then the final 0; the steps'
    // milestones are all passed; the parameter step fills its share on the way.
    // Steps that finish at once within a run of them report once, at the step the
    // run stops at: capabilities and protocol version end at 2/31, component
    // information at 9/31 (the parameter step), and everything after the parameters
    // at the end.
    const QList<float>& values = recorder.machineProgress;
    QCOMPARE(recorder.progressAtCreation, 0.0f);
    QVERIFY(values.count() > 3);
    QCOMPARE(values.last(), 0.0f);
    QCOMPARE(values.at(values.count() - 2), 1.0f);
    for (int i = 1; i < values.count() - 1; i++) {
        QVERIFY2(values[i] >= values[i - 1], qPrintable(QStringLiteral("value %1: %2 after %3").arg(i).arg(values[i]).arg(values[i - 1])));
    }
    for (int milestone : { 2, 9, 31 }) {
        QVERIFY2(values.contains(float(milestone) / 31.0f), qPrintable(QStringLiteral("%1/31 missing").arg(milestone)));
    }
    bool insideParameterStep = false;
    for (float value : values) {
        insideParameterStep |= value > 9.0f / 31.0f && value < 24.0f / 31.0f;
    }
    QVERIFY(insideParameterStep);

    // The vehicle publishes the same values while the sequence runs and 0 after it.
    QCOMPARE(recorder.vehicleProgress.count(), values.count());
    QCOMPARE(recorder.vehicleProgress.mid(0, values.count() - 2), values.mid(0, values.count() - 2));
    QCOMPARE(recorder.vehicleProgress.at(values.count() - 2), 0.0f);
    QCOMPARE(vehicle->loadProgress(), 0.0f);
}

void InitialConnectTest::stepsBeforeParametersShareTheirTime_data()
{
    QTest::addColumn<bool>("modesAnswered");
    QTest::newRow("requests answered") << true;
    QTest::newRow("requests held in progress") << false;
}

// A vehicle that keeps the station's message requests (its version, its flight modes)
// waiting, as a poor link does with their answers: the steps before the parameters
// together take no longer than their shared time, however long one step may wait on
// its own, and the operator is told the link is too poor once; the parameters then
// load. A vehicle that answers is not held and nothing is said.
void InitialConnectTest::stepsBeforeParametersShareTheirTime()
{
    QFETCH(bool, modesAnswered);
    FakeVehicle fake(5, 1);
    fake.setAvailableModes({ mode(0x10000, 1), mode(0x30000, 0, "Hold") });
    if (!modesAnswered) {
        FakeVehicle::CommandRule held;
        held.inProgressAcks = 600;
        held.inProgressIntervalMsecs = 100;
        held.finalAck = false;
        held.messageOrder = FakeVehicle::CommandRule::NoMessage;
        fake.setCommandRule(MAV_CMD_REQUEST_MESSAGE, held);
    }
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 20);

    // Each step alone could wait ten minutes; together they have 5 seconds.
    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder, 600000, 5000);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 60000);
    const QStringList told = _f->host.appMessages.filter(QStringLiteral("is too poor"));
    if (modesAnswered) {
        QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
        QVERIFY(vehicle->standardModes()->hasModes());
    } else {
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first(), QStringLiteral("The link to vehicle 5 is too poor: it did not answer within 5 seconds what is asked for "
                                              "before its parameters. The station goes on to the parameters without it."));
        QVERIFY(!vehicle->standardModes()->hasModes());
    }
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 60000);
    QCOMPARE(_f->host.appMessages.filter(QStringLiteral("is too poor")).count(), told.count());
}

// The parameters stop half-way (a link that loses most of what the vehicle sends): the
// step gives up on them and says so, the connection goes on, and the operator keeps
// hearing how many have loaded until they are all in, and then that they are.
void InitialConnectTest::parametersStillLoadingAreReported()
{
    FakeVehicle fake(6, 1);
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 100);
    params.holdAnswersAfter(30);

    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder, 1500);
    QVERIFY(vehicle);
    const QRegularExpression soFar(QStringLiteral("^Vehicle 6: (\\d+) of 100 parameters have loaded so far; "
                                                  "the station keeps asking for the rest\\.$"));
    const auto reports = [&] { return _f->host.appMessages.filter(soFar); };
    QTRY_VERIFY_WITH_TIMEOUT(!_f->host.appMessages.filter(QStringLiteral("have made no progress")).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 30000);   // the connection went on without them
    QTRY_VERIFY2_WITH_TIMEOUT(!reports().isEmpty(), qPrintable(_f->host.appMessages.join(QLatin1Char('\n'))), 30000);
    const int told = soFar.match(reports().first()).captured(1).toInt();
    QVERIFY2(told >= 30 && told < 100, qPrintable(reports().first()));
    QVERIFY(!vehicle->parameterManager()->parametersReady());

    // Once they are in, whole or with the manager's word on what it gave up, the reports end.
    params.releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 30000);
    const QString allIn = QStringLiteral("Vehicle 6: all 100 parameters have loaded.");
    const bool missing = vehicle->parameterManager()->missingParameters();
    if (missing) {
        QCOMPARE(_f->host.appMessages.filter(QStringLiteral("unable to retrieve the full set of parameters")).count(), 1);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(_f->host.appMessages.count(allIn), 1, 5000);
    }
    const int reportCount = reports().count();
    QTest::qWait(3500);   // two more report periods: nothing more is said
    QCOMPARE(reports().count(), reportCount);
    QCOMPARE(_f->host.appMessages.count(allIn), missing ? 0 : 1);
}

void InitialConnectTest::silentVehicleSequenceEnds()
{
    // A vehicle that sends heartbeats and answers nothing: every step ends by its
    // failure path and the sequence still reaches its end.
    FakeVehicle fake(4, 1);
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    fake.setDefaultCommandRule(silent);
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 5);
    params.component(1).silent = true;

    // The parameter manager gives up on a silent vehicle without reporting an end; the
    // parameter step then ends by its time-out (shortened here).
    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder, 2000);
    QVERIFY(vehicle);

    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 20000);
    QVERIFY(vehicle->capabilityBitsKnown());
    QCOMPARE(vehicle->capabilityBits(), quint64(0));
    QCOMPARE(vehicle->gitHash(), QString());
    QVERIFY(!vehicle->standardModes()->hasModes());
    // AUTOPILOT_VERSION: 5 sends; AVAILABLE_MODES: a few attempts, not 21.
    int autopilotVersionRequests = 0;
    for (const FakeVehicle::ReceivedCommand& c : fake.receivedCommands()) {
        autopilotVersionRequests += (c.command == MAV_CMD_REQUEST_MESSAGE && int(c.param1) == MAVLINK_MSG_ID_AUTOPILOT_VERSION) ? 1 : 0;
    }
    QCOMPARE(autopilotVersionRequests, 5);
    // (The fetch may still be on its last attempt when a loaded machine's step time-out
    // has ended the step; it gives up by itself all the same.)
    QTRY_COMPARE_WITH_TIMEOUT(availableModesRequests(fake), StandardModes::kMaxFailuresWithoutModes, 5000);
    QTest::qWait(3 * kAckTimeoutMsecs);
    QCOMPARE(availableModesRequests(fake), StandardModes::kMaxFailuresWithoutModes);
    QVERIFY(vehicle->initialPlanRequestComplete());
    QVERIFY(vehicle->registryLoaded());
    QCOMPARE(recorder.machineProgress.last(), 0.0f);
    QCOMPARE(vehicle->loadProgress(), 0.0f);
}

void InitialConnectTest::standardModesOverTheWire_data()
{
    QTest::addColumn<int>("order");              // FakeVehicle::CommandRule::MessageOrder
    QTest::addColumn<int>("fullRequestCount");   // modes sent for the full request (-1: all)
    QTest::addColumn<int>("requestResult");      // MAV_RESULT of the AVAILABLE_MODES request; -1: silent
    QTest::addColumn<bool>("hasModes");
    QTest::addColumn<int>("minRequests");        // AVAILABLE_MODES requests in all
    QTest::addColumn<int>("maxRequests");

    const int giveUp = StandardModes::kMaxFailuresWithoutModes;
    // When the result comes with the first of several messages, the rest may arrive
    // before or after the result is taken: one more request at most.
    QTest::newRow("all modes before the ack")   << int(FakeVehicle::CommandRule::MessageBeforeAck) << -1 << int(MAV_RESULT_ACCEPTED) << true << 1 << 1;
    QTest::newRow("all modes after the ack")    << int(FakeVehicle::CommandRule::MessageAfterAck) << -1 << int(MAV_RESULT_ACCEPTED) << true << 1 << 2;
    QTest::newRow("first mode only")            << int(FakeVehicle::CommandRule::MessageAfterAck) << 1 << int(MAV_RESULT_ACCEPTED) << true << 4 << 4;
    QTest::newRow("first mode only, before ack") << int(FakeVehicle::CommandRule::MessageBeforeAck) << 1 << int(MAV_RESULT_ACCEPTED) << true << 4 << 4;
    QTest::newRow("accepted, no mode sent")     << int(FakeVehicle::CommandRule::NoMessage) << -1 << int(MAV_RESULT_ACCEPTED) << false << giveUp << giveUp;
    QTest::newRow("unsupported")                << int(FakeVehicle::CommandRule::MessageAfterAck) << -1 << int(MAV_RESULT_UNSUPPORTED) << false << giveUp << giveUp;
    QTest::newRow("silent")                     << int(FakeVehicle::CommandRule::MessageAfterAck) << -1 << -1 << false << giveUp << giveUp;
}

void InitialConnectTest::standardModesOverTheWire()
{
    QFETCH(int, order);
    QFETCH(int, fullRequestCount);
    QFETCH(int, requestResult);
    QFETCH(bool, hasModes);
    QFETCH(int, minRequests);
    QFETCH(int, maxRequests);

    FakeVehicle fake(5, 1);
    FakeVehicle::CommandRule requestRule;
    requestRule.messageOrder = static_cast<FakeVehicle::CommandRule::MessageOrder>(order);
    fake.setCommandRule(MAV_CMD_REQUEST_MESSAGE, requestRule);
    FakeVehicle::MessageRequestRule modesRule;
    modesRule.silent = requestResult < 0;
    modesRule.result = requestResult < 0 ? MAV_RESULT_ACCEPTED : static_cast<MAV_RESULT>(requestResult);
    fake.setMessageRequestRule(MAVLINK_MSG_ID_AVAILABLE_MODES, modesRule);
    fake.setAutopilotVersion(FakeVehicle::AutopilotVersion());
    fake.setAvailableModes({ mode(1, 1), mode(2, 0, "Hold"), mode(3, 0, "Manual"), mode(4, 4) }, fullRequestCount);
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 3);

    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 15000);

    QCOMPARE(vehicle->standardModes()->hasModes(), hasModes);
    QVERIFY2(availableModesRequests(fake) >= minRequests && availableModesRequests(fake) <= maxRequests,
             qPrintable(QString::number(availableModesRequests(fake))));
    if (hasModes) {
        QCOMPARE(vehicle->standardModes()->modes().keys(), QList<uint32_t>({ 1, 2, 3, 4 }));
        QCOMPARE(vehicle->flightModes(), QStringList({ "Position", "Hold", "Manual", "Altitude" }));
        uint32_t customMode = 0;
        QVERIFY(vehicle->standardModes()->setFlightMode(QStringLiteral("Manual"), &customMode));
        QCOMPARE(customMode, 3u);
    }
    // Every request went to the autopilot component and asked for the list or one index of it.
    for (const FakeVehicle::ReceivedCommand& c : fake.receivedCommands()) {
        if (c.command == MAV_CMD_REQUEST_MESSAGE && int(c.param1) == MAVLINK_MSG_ID_AVAILABLE_MODES) {
            QCOMPARE(int(c.targetComponent), int(MAV_COMP_ID_AUTOPILOT1));
            QVERIFY(c.param2 >= 0 && c.param2 <= 4);
        }
    }
}

void InitialConnectTest::currentModeFollows()
{
    FakeVehicle fake(6, 1);
    fake.setAutopilotVersion(FakeVehicle::AutopilotVersion());
    fake.setAvailableModes({ mode(1, 1), mode(2, 0, "Hold"), mode(3, 0, "Manual") });
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 3);

    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 15000);
    QVERIFY(vehicle->standardModes()->hasModes());
    QVERIFY(!vehicle->commandedCustomModeKnown());

    fake.stopHeartbeats();      // the heartbeat's custom mode 0 would take the mode back
    QSignalSpy modeChanged(vehicle, &Vehicle::flightModeChanged);
    fake.sendMessage(fake.currentModeMessage(2, 2));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Hold"), 3000);
    QVERIFY(vehicle->commandedCustomModeKnown());
    QCOMPARE(vehicle->commandedCustomMode(), 2u);
    QCOMPARE(modeChanged.count(), 1);
    QCOMPARE(modeChanged.last().at(0).toString(), QStringLiteral("Hold"));

    // The same commanded mode again while the actual mode differs: nothing changes.
    fake.sendMessage(fake.currentModeMessage(3, 2));
    // A new commanded mode that is already the actual one: announced, mode kept.
    fake.sendMessage(fake.currentModeMessage(2, 3));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->commandedCustomMode(), 3u, 3000);
    QCOMPARE(vehicle->flightMode(), QStringLiteral("Hold"));
    QCOMPARE(modeChanged.count(), 2);

    fake.sendMessage(fake.currentModeMessage(3, 1));
    QTRY_COMPARE_WITH_TIMEOUT(vehicle->flightMode(), QStringLiteral("Manual"), 3000);
    QCOMPARE(vehicle->commandedCustomMode(), 1u);
}

void InitialConnectTest::monitorRefetches()
{
    FakeVehicle fake(7, 1);
    FakeVehicle::CommandRule requestRule;
    requestRule.messageOrder = FakeVehicle::CommandRule::MessageBeforeAck;   // one request per fetch
    fake.setCommandRule(MAV_CMD_REQUEST_MESSAGE, requestRule);
    fake.setAutopilotVersion(FakeVehicle::AutopilotVersion());
    fake.setAvailableModes({ mode(1, 1), mode(2, 0, "Hold") });
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 3);

    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 15000);
    QCOMPARE(availableModesRequests(fake), 1);

    QSignalSpy updated(vehicle->standardModes(), &StandardModes::modesUpdated);
    fake.setAvailableModes({ mode(1, 1), mode(2, 0, "Hold"), mode(5, 0, "Loiter") });
    fake.sendMessage(fake.availableModesMonitorMessage(9));
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, 5000);
    QCOMPARE(availableModesRequests(fake), 2);
    QCOMPARE(vehicle->standardModes()->flightMode(5), QStringLiteral("Loiter"));

    // The same sequence number again asks for nothing; a new one fetches again.
    fake.sendMessage(fake.availableModesMonitorMessage(9));
    QTest::qWait(300);
    QCOMPARE(availableModesRequests(fake), 2);
    fake.sendMessage(fake.availableModesMonitorMessage(10));
    QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 2, 5000);
    QCOMPARE(availableModesRequests(fake), 3);
}

// The vehicle's own registry file, with text beyond ASCII in it: cached byte for byte
// and applied with that text.
void InitialConnectTest::downloadedRegistryKeepsItsText()
{
    QTemporaryDir save;
    QVERIFY(save.isValid());
    _f->host.savePathValue = save.path();
    FakeVehicle fake(5, 1);
    FakeVehicle::AutopilotVersion version;
    version.capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2;
    fake.setAutopilotVersion(version);
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 20);
    FakeFtpServer registryServer(&fake, 60);
    const QByteArray registry = QStringLiteral(
        R"({"Vehicle": {"Model": {"type": "String", "value": "Sabrel"}},)"
        R"( "UI": {"Greeting": {"type": "String", "value": "Grüß Gott, Hélène"}}})").toUtf8();
    registryServer.addFile(QStringLiteral("registry"), registry);

    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 30000);
    QVERIFY(vehicle->registryLoaded());

    QFile cached(save.filePath(QStringLiteral("Config/RegistryCache/Sabrel.json")));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), registry);
    QCOMPARE(QString::fromStdString(vehicle->registry().getValue<std::string>(Registry::Category::UI, "Greeting")),
             QStringLiteral("Grüß Gott, Hélène"));
}

// A vehicle whose registry server opens the file and then answers every read with no data:
// a few reads, paced, and the connection goes on with the registry of the vehicle's model,
// as for a vehicle without the file; nothing more is asked of the server afterwards.
void InitialConnectTest::registryWithoutDataIsLeftOut()
{
    QTemporaryDir save;
    QVERIFY(save.isValid());
    _f->host.savePathValue = save.path();
    FakeVehicle fake(6, 1);
    FakeVehicle::AutopilotVersion version;
    version.capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2;
    fake.setAutopilotVersion(version);
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 20);
    FakeFtpServer registryServer(&fake, 60);
    registryServer.addFile(QStringLiteral("registry"), QByteArray(1000, '{'));
    registryServer.emptyReadsFrom = 0;

    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder);
    QVERIFY(vehicle);
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 30000);
    QVERIFY(vehicle->registryLoaded());
    QVERIFY(vehicle->initialPlanRequestComplete());
    QCOMPARE(registryServer.requestCount(MavlinkFTP::kCmdOpenFileRO), 1);
    const int reads = registryServer.requestCount(MavlinkFTP::kCmdReadFile);
    QVERIFY(reads >= 2);
    QVERIFY2(reads <= 10, qPrintable(QString::number(reads)));
    QVERIFY(registryServer.emptyReplies() == reads);
    // Nothing of it was cached as the vehicle's registry.
    QVERIFY(QDir(save.filePath(QStringLiteral("Config/RegistryCache"))).entryList(QDir::Files).isEmpty());

    // Two more heartbeats of the station later, the server has heard nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->mavlinkFtpManager()->busy(), 10000);
    const int requests = registryServer.requests().count();
    const int heartbeats = fake.messageCount(MAVLINK_MSG_ID_HEARTBEAT);
    QTRY_VERIFY_WITH_TIMEOUT(fake.messageCount(MAVLINK_MSG_ID_HEARTBEAT) >= heartbeats + 2, 10000);
    QCOMPARE(registryServer.requests().count(), requests);
}

void InitialConnectTest::planLoadBeforeItsStep_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("mission") << 0;
    QTest::newRow("geofence") << 1;
    QTest::newRow("rally points") << 2;
}

// A plan load that ends while the sequence is still at an earlier step (one started by
// a plan view, say) does not take the completion of the step's own load with it: the
// sequence still ends.
void InitialConnectTest::planLoadBeforeItsStep()
{
    QFETCH(int, kind);
    // A system and a parameter set of its own per row: no parameter cache from an
    // earlier row lets the parameter step pass before the test sees it.
    FakeVehicle fake(6 + kind, 1);
    FakeVehicle::AutopilotVersion version;
    version.capabilities = MAV_PROTOCOL_CAPABILITY_MAVLINK2 | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY;
    fake.setAutopilotVersion(version);
    FakeParameterServer params(&fake);
    params.addGeneratedParameters(1, 60 + kind);
    params.setStreamPace(2, 20);

    SequenceRecorder recorder;
    Vehicle* vehicle = _connect(fake, recorder);
    QVERIFY(vehicle);
    InitialConnectStateMachine* machine = vehicle->initialConnectStateMachine();
    QTRY_COMPARE_WITH_TIMEOUT(machine->stateIndex(), int(InitialConnectStateMachine::RequestParameters), 15000);
    switch (kind) {
    case 0: emit vehicle->missionManager()->newMissionItemsAvailable(); break;
    case 1: emit vehicle->geoFenceManager()->loadComplete(); break;
    default: emit vehicle->rallyPointManager()->loadComplete(); break;
    }
    QVERIFY(machine->active());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, 30000);
    QVERIFY(vehicle->initialPlanRequestComplete());
}

QTEST_GUILESS_MAIN(InitialConnectTest)
#include "tst_InitialConnect.moc"
