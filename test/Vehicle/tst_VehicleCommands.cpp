/*
 * Runs a real Vehicle against a scripted fake peer and compares what goes over the link, and what
 * the user is told, with exact expected values. Each test builds its own Station and passes it to
 * _connect, which starts the heartbeats and returns once the vehicle's capabilities are known. A
 * test that checks sent messages then clears the fake's record, acts on the vehicle, waits with a
 * time limit and compares. Messages to the user end up in two places: the protocol's ErrorHost and
 * the recording host of the fixture. Table rows are independent, since no Station outlives its
 * row.
 */
#include "VehicleTestSupport.h"

#include "CustomFirmwarePlugin.h"
#include "ModeChangeNotice.h"
#include "SerialLink.h"

#include <functional>

// The vehicle's commands as a fake PX4 vehicle receives them over UDP: the command
// table (ids, targets, parameters, COMMAND_LONG or COMMAND_INT), how acknowledgements
// are shown (accepted, denied, in progress, silence), flight modes and arming with the
// flight restrictions, the direct messages and the station-addressed reboot notice.
class VehicleCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase before the other slots. A slot whose name ends in _data fills the
    // rows for the slot of the same name without that ending, which then runs once for each row.
    void initTestCase();
    void commandTable_data();
    void commandTable();
    void acknowledgements_data();
    void acknowledgements();
    void modeRefusalToldOnce_data();
    void modeRefusalToldOnce();
    void setFlightModeCarriesBaseMode();
    void unknownModeSendsNothing();
    void dubinsModeNeedsSetting();
    void armingFollowsRestrictions_data();
    void armingFollowsRestrictions();
    void armedStateFollowsVehicle();
    void flightTimeText_data();
    void flightTimeText();
    void missionSequenceIsClamped_data();
    void missionSequenceIsClamped();
    void rebootNoticeMustBeAddressedToStation_data();
    void rebootNoticeMustBeAddressedToStation();
    void commandAckSignals();

private:
    // Stands in for the protocol's host and keeps its texts. Errors and plain messages go into the
    // same list, so an empty list proves that neither was shown.
    class ErrorHost : public MAVLinkProtocolHost
    {
    public:
        void showErrorMessage(const QString& message) override { errors << message; }
        void showAppMessage(const QString& message) override { errors << message; }
        // The names are built from the id, so an expected text such as "Command 176 command
        // denied" depends on no command metadata.
        QString commandRawName(MAV_CMD command) override { return QStringLiteral("CMD%1").arg(static_cast<int>(command)); }
        QString commandFriendlyName(MAV_CMD command) override { return QStringLiteral("Command %1").arg(static_cast<int>(command)); }
        QStringList errors;
    };

    // Everything one connected vehicle needs. Members are destroyed in reverse order: the fake and
    // its heartbeat timer go first, then the fixture with the protocol, and last the ErrorHost to
    // which the protocol was given a pointer.
    struct Station {
        // System 7, component 1. The tests rely on these ids when they compare targets and when
        // they pack messages in the vehicle's name.
        Station() : fake(7, 1) {}
        ErrorHost       errors;
        VehicleFixture  f;
        FakeVehicle     fake;
        Vehicle*        vehicle = nullptr;
        LinkInterface*  link = nullptr;
        // The heartbeat timer reads both mode fields at each tick, so a test that writes them
        // changes the state the vehicle reports from the next heartbeat on.
        uint8_t         baseMode = 0;
        uint32_t        customMode = 0;
    };

    // A vehicle over UDP whose AUTOPILOT_VERSION is known (with or without COMMAND_INT).
    bool _connect(Station& s, bool commandInt = true, uint8_t baseMode = 0, uint32_t customMode = 0);
    // One command as a line of text, so that a whole exchange can be compared as a string list.
    static QString _describe(const FakeVehicle::ReceivedCommand& c);
    // The received commands with one of the given ids, in order of arrival. Anything else the
    // station sends on its own is left out.
    static QStringList _commands(const FakeVehicle& fake, const QList<int>& ids);
};

void VehicleCommandsTest::initTestCase()
{
    // Static, because the factory has to outlive this slot: a plain local would be gone before the
    // first test connects.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    qRegisterMetaType<FakeVehicle::ReceivedCommand>();
}

// Brings the vehicle up and returns false if the link, the vehicle or its capabilities do not come
// in time. Host, timeouts and version are set before the link is made, so that the connect
// sequence already runs with them. The Station must stay where it is afterwards, since the timer
// keeps a pointer to it.
bool VehicleCommandsTest::_connect(Station& s, bool commandInt, uint8_t baseMode, uint32_t customMode)
{
    s.f.protocol.setHost(&s.errors);
    s.f.protocol.setCommandTimeouts(50, 300, 600);
    FakeVehicle::AutopilotVersion version;
    if (!commandInt) {
        // The cast comes before the inversion. Inverting an unsigned 32-bit value and widening it
        // afterwards would put zeros in the upper half and clear the capabilities there too.
        version.capabilities &= ~static_cast<uint64_t>(MAV_PROTOCOL_CAPABILITY_COMMAND_INT);
    }
    version.flightSwVersion = 0x010F0400;
    s.fake.setAutopilotVersion(version);
    s.link = s.f.connectVehicle(s.fake, QStringLiteral("udp"));
    if (!s.link) {
        return false;
    }
    // Heartbeats with the mode the station holds for the fake (tests change it).
    s.baseMode = baseMode;
    s.customMode = customMode;
    // The fake is both the timer's parent and the context of the connection, so the heartbeats end
    // with the fake and the lambda does not run after it is gone.
    auto* timer = new QTimer(&s.fake);
    Station* station = &s;
    QObject::connect(timer, &QTimer::timeout, &s.fake, [station]() {
        station->fake.sendMessage(station->fake.heartbeat(station->baseMode, station->customMode));
    });
    // One heartbeat goes out at once, so that finding the vehicle does not have to wait for the
    // first tick 100 ms later.
    s.fake.sendMessage(s.fake.heartbeat(baseMode, customMode));
    timer->start(100);
    s.vehicle = s.f.waitForVehicle(7);
    if (!s.vehicle) {
        return false;
    }
    WAIT_UNTIL(s.vehicle->capabilityBitsKnown(), 5000);
    // The state is read again after the wait, so a wait that ran out comes back as false and the
    // caller's QVERIFY fails.
    return s.vehicle->capabilityBitsKnown();
}

// Format: id, "i" for COMMAND_INT, "@" and the target component, then the seven parameters.
// "191i@1:30,0,0,0,0,0,0" is command 191 as COMMAND_INT to component 1 with param1 30.
QString VehicleCommandsTest::_describe(const FakeVehicle::ReceivedCommand& c)
{
    // NaN is unequal to itself as a number, but as the text "nan" it can be compared. Other values
    // keep six significant digits: 21196 stays whole, while 47.123456 would become 47.1235.
    auto num = [](double v) { return std::isnan(v) ? QStringLiteral("nan") : QString::number(v); };
    return QStringLiteral("%1%2@%3:%4,%5,%6,%7,%8,%9,%10")
        .arg(c.command).arg(c.commandInt ? QStringLiteral("i") : QString()).arg(c.targetComponent)
        .arg(num(c.param1), num(c.param2), num(c.param3), num(c.param4), num(c.param5), num(c.param6), num(c.param7));
}

QStringList VehicleCommandsTest::_commands(const FakeVehicle& fake, const QList<int>& ids)
{
    QStringList list;
    for (const FakeVehicle::ReceivedCommand& c : fake.receivedCommands()) {
        if (ids.contains(c.command)) {
            list << _describe(c);
        }
    }
    return list;
}

// A table row holds the call to test as a value. The metatype declaration below is what lets Qt
// Test store it in a column and fetch it again.
typedef std::function<void(Vehicle*)> Operation;
Q_DECLARE_METATYPE(Operation)

void VehicleCommandsTest::commandTable_data()
{
    QTest::addColumn<Operation>("operation");
    // Whether the fake reports the COMMAND_INT capability.
    QTest::addColumn<bool>("commandInt");
    // The ids to compare. Commands with other ids are ignored in this row, even if the operation
    // causes them.
    QTest::addColumn<QList<int>>("ids");
    // The exact sequence expected for those ids. An empty list means that none of them may be
    // sent.
    QTest::addColumn<QStringList>("expected");

    // The lambda is wrapped in Operation because a column takes the exact declared type, and a
    // bare lambda has a type of its own. Both ids are watched, so the order counts as well: 185
    // first, then the disarm command, here with 21196 in param2 where the "disarm" row has 0.
    QTest::newRow("emergency stop") << Operation([](Vehicle* v) { v->emergencyStop(); }) << true
        << QList<int>{ 185, 400 } << QStringList{ "185@1:1,0,0,0,0,0,0", "400@1:0,21196,0,0,0,0,0" };
    // This row and the next make the same call. Only the reported capability differs, and with it
    // the message: COMMAND_INT if the vehicle can take it, else COMMAND_LONG with the same
    // parameters.
    QTest::newRow("abort landing, capable") << Operation([](Vehicle* v) { v->abortLanding(30); }) << true
        << QList<int>{ 191 } << QStringList{ "191i@1:30,0,0,0,0,0,0" };
    QTest::newRow("abort landing, not capable") << Operation([](Vehicle* v) { v->abortLanding(30); }) << false
        << QList<int>{ 191 } << QStringList{ "191@1:30,0,0,0,0,0,0" };
    // The speed goes in param2, with param1 0. The "ground speed" row uses the same command
    // through the firmware plugin and has param1 1.
    QTest::newRow("speed") << Operation([](Vehicle* v) { v->sendSpeedCommand(7.5); }) << true
        << QList<int>{ 178 } << QStringList{ "178i@1:0,7.5,-1,0,0,0,0" };
    // The arguments do not land side by side: 2 goes to param1, 30 to param3 and 5 to param4.
    QTest::newRow("motor test") << Operation([](Vehicle* v) { v->motorTest(2, 30, 5); }) << true
        << QList<int>{ 209 } << QStringList{ "209@1:2,0,30,5,0,2,0" };
    QTest::newRow("camera trigger") << Operation([](Vehicle* v) { v->triggerCamera(); }) << true
        << QList<int>{ 203 } << QStringList{ "203@1:0,0,0,0,1,0,1" };
    QTest::newRow("vtol to forward flight") << Operation([](Vehicle* v) { v->setVtolInFwdFlight(true); }) << true
        << QList<int>{ 3000 } << QStringList{ "3000@1:4,0,0,0,0,0,0" };
    QTest::newRow("vtol to hover") << Operation([](Vehicle* v) { v->setVtolInFwdFlight(false); }) << true
        << QList<int>{ 3000 } << QStringList{ "3000@1:3,0,0,0,0,0,0" };
    QTest::newRow("gripper") << Operation([](Vehicle* v) { v->setGripperAction(GRIPPER_ACTION_GRAB); }) << true
        << QList<int>{ 211 } << QStringList{ "211@1:0,1,0,0,0,0,0" };
    // The one row whose target is not component 1. The two numbers of the call arrive as param3
    // and param4.
    QTest::newRow("winch on its own component") << Operation([](Vehicle* v) { v->setWinchAction(WINCH_RELATIVE_LENGTH_CONTROL, 2.5f, 1.5f); }) << true
        << QList<int>{ 42600 } << QStringList{ "42600@169:1,1,2.5,1.5,0,0,0" };
    // Only 5 and 270 come from the call, as param1 and param3. The 0.5 and 20 are filled in by the
    // vehicle class.
    QTest::newRow("wind estimate") << Operation([](Vehicle* v) { v->sendExternalWindEstimate(5, 270); }) << false
        << QList<int>{ 43004 } << QStringList{ "43004@1:5,0.5,270,20,0,0,0" };
    // A QGeoCoordinate made from two values has NaN as its altitude, and that must arrive as NaN
    // in param7, not as 0. 47.5 and 8.25 are exact in a float, so their text does not change on
    // the way.
    QTest::newRow("position estimate without altitude") << Operation([](Vehicle* v) { v->sendExternalPositionEstimate(QGeoCoordinate(47.5, 8.25), 0.5f); }) << false
        << QList<int>{ 43003 } << QStringList{ "43003@1:0,0.5,1,0,47.5,8.25,nan" };
    QTest::newRow("arm") << Operation([](Vehicle* v) { v->setArmed(true); }) << true
        << QList<int>{ 400 } << QStringList{ "400@1:1,0,0,0,0,0,0" };
    QTest::newRow("disarm") << Operation([](Vehicle* v) { v->setArmed(false); }) << true
        << QList<int>{ 400 } << QStringList{ "400@1:0,0,0,0,0,0,0" };
    // param1 is the base mode: the heartbeats report 0, and bit 0, the custom mode flag, is added.
    // The 4 and 3 are the main and sub mode of Hold, the same two bytes as in the custom mode
    // 0x03040000 used further down.
    QTest::newRow("hold mode") << Operation([](Vehicle* v) { v->setFlightMode(QStringLiteral("Hold")); }) << true
        << QList<int>{ 176 } << QStringList{ "176@1:1,4,3,0,0,0,0" };
    // With no known position there must be no takeoff command at all, hence the empty list.
    QTest::newRow("takeoff, position unknown") << Operation([](Vehicle* v) { v->firmwarePlugin()->guidedModeTakeoff(v, 2.5, qQNaN(), qQNaN()); }) << true
        << QList<int>{ 22 } << QStringList{};
    QTest::newRow("pause") << Operation([](Vehicle* v) { v->firmwarePlugin()->pauseVehicle(v); }) << true
        << QList<int>{ 192 } << QStringList{ "192@1:-1,1,0,nan,nan,nan,nan" };
    QTest::newRow("ground speed") << Operation([](Vehicle* v) { v->firmwarePlugin()->guidedModeChangeGroundSpeed(v, 4); }) << true
        << QList<int>{ 178 } << QStringList{ "178i@1:1,4,-1,0,0,0,0" };
    // The same command as for "pause", with the 12 in param7 in place of NaN. The fake does report
    // COMMAND_INT here, yet the expected text has no "i".
    QTest::newRow("change altitude always long") << Operation([](Vehicle* v) { v->firmwarePlugin()->guidedModeChangeAltitude(v, 12); }) << true
        << QList<int>{ 192 } << QStringList{ "192@1:-1,1,0,nan,nan,nan,12" };
}

void VehicleCommandsTest::commandTable()
{
    QFETCH(Operation, operation);
    QFETCH(bool, commandInt);
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, expected);
    Station s;
    QVERIFY(_connect(s, commandInt));
    // The connect sequence sends commands of its own, which would otherwise be counted with those
    // of the operation.
    s.fake.clearReceived();
    operation(s.vehicle);
    if (expected.isEmpty()) {
        // Silence gives nothing to wait for: "at least 0 commands" would be true at once. The
        // fixed wait gives an unwanted command time to arrive.
        QTest::qWait(300);
    } else {
        // Waits for enough commands, not for the exact number. The comparison that follows covers
        // the whole list, so an extra copy received by then fails the row.
        WAIT_UNTIL(_commands(s.fake, ids).count() >= expected.count(), 3000);
    }
    QCOMPARE(_commands(s.fake, ids), expected);
    for (const FakeVehicle::ReceivedCommand& c : s.fake.receivedCommands()) {
        if (ids.contains(c.command)) {
            // The texts compared above leave out the sender and the target system, so both are
            // checked here for each matching command.
            QCOMPARE(int(c.senderComponent), MAVLinkProtocol::kGcsComponentId);
            QCOMPARE(int(c.targetSystem), 7);
        }
    }
}

void VehicleCommandsTest::acknowledgements_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");        // -1: no answer at all
    QTest::addColumn<int>("inProgress");
    QTest::addColumn<int>("copies");        // DO_SET_MODE copies the vehicle receives
    QTest::addColumn<QStringList>("errors");    // what the command queue shows
    QTest::addColumn<QStringList>("dialogs");   // the vehicle's own notice of a refusal
    QTest::newRow("accepted")           << "Position" << int(MAV_RESULT_ACCEPTED) << 0 << 1 << QStringList{} << QStringList{};
    // The vehicle says nothing of its own: the station tells the refusal, once.
    QTest::newRow("denied")             << "Position" << int(MAV_RESULT_DENIED) << 0 << 1 << QStringList{}
                                        << QStringList{ "Command 176 command denied" };
    QTest::newRow("unsupported")        << "Position" << int(MAV_RESULT_UNSUPPORTED) << 0 << 1 << QStringList{}
                                        << QStringList{ "Command 176 command not supported" };
    // Each IN_PROGRESS holds the time-out off: no second copy although the final answer
    // comes after more than the ack time-out.
    QTest::newRow("in progress, then accepted") << "Position" << int(MAV_RESULT_ACCEPTED) << 3 << 1 << QStringList{} << QStringList{};
    // With no answer the command goes out three times in all, then the queue reports it. That text
    // goes to the ErrorHost, and the mode change notice adds none of its own.
    QTest::newRow("silence, three tries") << "Position" << -1 << 0 << 3
                                          << QStringList{ "Vehicle did not respond to command: Command 176" } << QStringList{};
    // A refused change to "Mission" is shown in neither place, unlike the same answer for
    // "Position".
    QTest::newRow("mission denied, silent") << "Mission" << int(MAV_RESULT_DENIED) << 0 << 1 << QStringList{} << QStringList{};
}

// Sets the fake's answer to a mode change, requests the change and checks how many copies arrived
// and which of the two hosts was told.
void VehicleCommandsTest::acknowledgements()
{
    QFETCH(QString, mode);
    QFETCH(int, result);
    QFETCH(int, inProgress);
    QFETCH(int, copies);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, dialogs);
    Station s;
    QVERIFY(_connect(s));
    FakeVehicle::CommandRule rule;
    rule.neverAnswer = result < 0;
    // -1 is no MAV_RESULT, so it is not cast. With neverAnswer set, the value here goes unused.
    rule.result = result < 0 ? MAV_RESULT_ACCEPTED : static_cast<MAV_RESULT>(result);
    rule.inProgressAcks = inProgress;
    // Three IN_PROGRESS answers 250 ms apart put the final one about 750 ms after the command.
    rule.inProgressIntervalMsecs = 250;
    s.fake.setCommandRule(MAV_CMD_DO_SET_MODE, rule);
    s.fake.clearReceived();
    QSignalSpy results(s.vehicle, &Vehicle::mavCommandResult);
    s.vehicle->setFlightMode(mode);
    // Argument 2 of the signal is the command id, 3 the result and 4 the no-response flag.
    // IN_PROGRESS is passed over, since only the final result may end the wait.
    WAIT_UNTIL(!results.isEmpty() && results.last().at(2).toInt() == MAV_CMD_DO_SET_MODE
               && results.last().at(3).toInt() != MAV_RESULT_IN_PROGRESS, 5000);
    // After a refusal the notice first waits for a text from the vehicle. The dialogs can be
    // compared only once that is over.
    WAIT_UNTIL(!s.vehicle->modeChangeNotice()->waiting(), 5000);
    QTest::qWait(100);
    QCOMPARE(s.fake.commandCount(MAV_CMD_DO_SET_MODE), copies);
    QCOMPARE(s.errors.errors, errors);
    QCOMPARE(s.f.host.appMessages, dialogs);
    const QList<QVariant> last = results.last();
    QCOMPARE(last.at(4).toBool(), result < 0);     // no response from the vehicle
}

void VehicleCommandsTest::modeRefusalToldOnce_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("textSeverity");      // the vehicle's own text; -1: none
    // When the text leaves: -1 before the answer, 0 right after it, else that many
    // milliseconds after the command arrived.
    QTest::addColumn<int>("textDelay");
    QTest::addColumn<QStringList>("dialogs");   // the station's own notice
    QTest::addColumn<int>("banners");           // the vehicle's warnings in the message area

    // With severity -1 no text is sent, so the delay in such a row has no effect.
    QTest::newRow("temporarily rejected, the vehicle silent") << "Position" << int(MAV_RESULT_TEMPORARILY_REJECTED) << -1 << 0
        << QStringList{ "Command 176 command temporarily rejected" } << 0;
    QTest::newRow("denied, the vehicle silent") << "Position" << int(MAV_RESULT_DENIED) << -1 << 0
        << QStringList{ "Command 176 command denied" } << 0;
    // The vehicle's reason, before or after its answer, is the one notice.
    QTest::newRow("temporarily rejected, the vehicle's reason first") << "Position" << int(MAV_RESULT_TEMPORARILY_REJECTED)
        << int(MAV_SEVERITY_CRITICAL) << -1 << QStringList{} << 1;
    QTest::newRow("temporarily rejected, the vehicle's reason right after") << "Position" << int(MAV_RESULT_TEMPORARILY_REJECTED)
        << int(MAV_SEVERITY_CRITICAL) << 0 << QStringList{} << 1;
    // The text comes 400 ms after the command, so the station must hold back its own dialog for at
    // least that long.
    QTest::newRow("denied, the vehicle's reason a little later") << "Position" << int(MAV_RESULT_DENIED)
        << int(MAV_SEVERITY_WARNING) << 400 << QStringList{} << 1;
    // A plain information text is not shown as a warning: it says no reason.
    QTest::newRow("failed, only an information text") << "Position" << int(MAV_RESULT_FAILED) << int(MAV_SEVERITY_INFO) << 0
        << QStringList{ "Command 176 command failed" } << 0;
    QTest::newRow("mission mode denied: nothing told") << "Mission" << int(MAV_RESULT_DENIED) << -1 << 0 << QStringList{} << 0;
    // The warning is shown like any other, but no refusal may be told because the mode change went
    // through.
    QTest::newRow("accepted with a warning: no refusal") << "Position" << int(MAV_RESULT_ACCEPTED) << int(MAV_SEVERITY_WARNING) << 0
        << QStringList{} << 1;
}

// A refused mode change is told once: by the vehicle's own text when it gives one with
// its refusal, else by the station's message dialog; never both.
void VehicleCommandsTest::modeRefusalToldOnce()
{
    QFETCH(QString, mode);
    QFETCH(int, result);
    QFETCH(int, textSeverity);
    QFETCH(int, textDelay);
    QFETCH(QStringList, dialogs);
    QFETCH(int, banners);
    Station s;
    QVERIFY(_connect(s));
    // Sends a STATUSTEXT from the vehicle. The text field is a fixed 50 bytes, so the text is
    // copied into a zeroed buffer of that size first; packing a shorter literal directly could
    // read past its end. At most 49 characters fit.
    const auto sendText = [&s](int severity, const char* text) {
        mavlink_message_t message;
        char buffer[50] = {};
        qstrncpy(buffer, text, sizeof(buffer));
        mavlink_msg_statustext_pack_chan(7, 1, MAVLINK_COMM_0, &message, static_cast<uint8_t>(severity), buffer, 0, 0);
        s.fake.finalize(message);
        s.fake.sendMessage(message);
    };
    // Counts only messages of warning level and above, so an information text leaves the count at
    // 0.
    const auto warnings = [&s]() {
        return std::count_if(s.f.host.messages.cbegin(), s.f.host.messages.cend(),
                             [](const RecordingVehicleHost::Message& m) { return m.type >= VehicleMessage::MessageWarning; });
    };
    // The vehicle's texts reach the message area: the connect sequence is over (this fake
    // has no events metadata to wait for).
    s.vehicle->_initialConnectComplete();
    // A first warning proves that texts do reach the message area; without it, a count of 0 later
    // could just mean that none get through. The record is then cleared. The rows with a silent
    // vehicle still expect the station's dialog, so this earlier text must not pass for the
    // reason.
    sendText(MAV_SEVERITY_WARNING, "Earlier warning");
    WAIT_UNTIL(warnings() == 1, 10000);
    QCOMPARE(warnings(), 1);
    s.f.host.messages.clear();

    FakeVehicle::CommandRule rule;
    rule.result = static_cast<MAV_RESULT>(result);
    s.fake.setCommandRule(MAV_CMD_DO_SET_MODE, rule);
    // Sends the vehicle's text at the chosen moment. With a negative delay it leaves inside the
    // signal, before the fake's answer. A delay of 0 goes through a timer, which fires only once
    // control is back in the event loop and the answer is out.
    connect(&s.fake, &FakeVehicle::commandReceived, &s.fake, [&](const FakeVehicle::ReceivedCommand& command) {
        if (command.command != MAV_CMD_DO_SET_MODE || textSeverity < 0) {
            return;
        }
        if (textDelay < 0) {
            sendText(textSeverity, "Switching to that mode is not possible");
        } else {
            QTimer::singleShot(textDelay, &s.fake, [&]() { sendText(textSeverity, "Switching to that mode is not possible"); });
        }
    });
    QSignalSpy told(s.vehicle->modeChangeNotice(), &ModeChangeNotice::refusalTold);
    QSignalSpy results(s.vehicle, &Vehicle::mavCommandResult);
    s.vehicle->setFlightMode(mode);
    WAIT_UNTIL(!results.isEmpty() && results.last().at(2).toInt() == MAV_CMD_DO_SET_MODE, 5000);
    QCOMPARE(results.last().at(3).toInt(), result);
    // A denied "Mission" does not count as a refusal here, since nothing is told for it.
    const bool refusal = result != MAV_RESULT_ACCEPTED && mode != QLatin1String("Mission");
    if (refusal) {
        WAIT_UNTIL(told.count() == 1, 10000);
        QCOMPARE(told.count(), 1);
        // The flag in refusalTold is true when the vehicle's own text served as the notice, and
        // then there must be no dialog.
        QCOMPARE(told.first().at(1).toBool(), dialogs.isEmpty());
    }
    // Both conditions are needed: a late banner must have arrived, and the notice must have
    // finished waiting, or a dialog could still appear after the comparison.
    WAIT_UNTIL(warnings() >= banners && !s.vehicle->modeChangeNotice()->waiting(), 10000);
    QCOMPARE(s.f.host.appMessages, dialogs);
    QCOMPARE(int(warnings()), banners);
    if (refusal) {
        // One notice, whichever.
        QCOMPARE(s.f.host.appMessages.count() + int(warnings()), 1);
        QCOMPARE(told.count(), 1);
    } else {
        QCOMPARE(told.count(), 0);
    }
    // The command queue adds nothing of its own, because each of these commands was answered.
    QVERIFY(s.errors.errors.isEmpty());
}

void VehicleCommandsTest::setFlightModeCarriesBaseMode()
{
    // Armed, with custom mode and stabilize flags: all but bit 0 are carried over.
    Station s;
    // 0x80 | 0x10 | 0x01 is 145: armed, stabilize and custom mode.
    QVERIFY(_connect(s, true, 0x80 | 0x10 | 0x01, 0x03040000));
    // The base mode to carry over is known only from a heartbeat, so the mode change has to wait
    // until the armed flag has come in.
    WAIT_UNTIL(s.vehicle->armed(), 2000);
    QCOMPARE(s.vehicle->flightMode(), QStringLiteral("Hold"));
    s.fake.clearReceived();
    // Goes through the Qt property, which the other tests bypass by calling setFlightMode
    // directly.
    s.vehicle->setProperty("flightMode", QStringLiteral("Return"));
    WAIT_UNTIL(s.fake.commandCount(MAV_CMD_DO_SET_MODE) == 1, 2000);
    // 145 is 128 + 16 carried over plus 1 for the custom mode, so the vehicle is not asked to drop
    // its armed flag. 4 and 5 are the modes of Return.
    QCOMPARE(_commands(s.fake, { 176 }), QStringList{ "176@1:145,4,5,0,0,0,0" });
}

void VehicleCommandsTest::unknownModeSendsNothing()
{
    Station s;
    QVERIFY(_connect(s));
    s.fake.clearReceived();
    // The expected warnings must be announced before the call that causes them. They are also a
    // check: Qt Test fails the test if an announced message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown flight Mode")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("setFlightMode failed, flightMode: \"Sideways\"")));
    s.vehicle->setFlightMode(QStringLiteral("Sideways"));
    QTest::qWait(200);
    QCOMPARE(s.fake.commandCount(MAV_CMD_DO_SET_MODE), 0);
}

void VehicleCommandsTest::dubinsModeNeedsSetting()
{
    Station s;
    QVERIFY(_connect(s));
    s.fake.clearReceived();
    s.vehicle->setFlightMode(QStringLiteral("Dubins Loiter"));
    // Compared without a wait, so the dialog has to be raised within the setFlightMode call
    // itself.
    QCOMPARE(s.f.host.dialogs, QStringList{ "Info: Dubins path is disabled in settings" });
    QTest::qWait(200);
    QCOMPARE(s.fake.commandCount(MAV_CMD_DO_SET_MODE), 0);
}

void VehicleCommandsTest::armingFollowsRestrictions_data()
{
    QTest::addColumn<bool>("enforceChecklist");
    QTest::addColumn<bool>("urlValid");
    QTest::addColumn<bool>("skipDefault");
    // In both state columns 1 is a passed list and 2 one that is not. A custom state of 0 does not
    // hold arming back.
    QTest::addColumn<int>("defaultState");
    QTest::addColumn<int>("customState");
    QTest::addColumn<bool>("enforceGeo");
    QTest::addColumn<QString>("refusal");    // empty: arming is sent
    const QString checklist = QStringLiteral("Arming is currently prohibited. Ensure the checklist has been completed.");
    QTest::newRow("nothing enforced")           << false << true << false << 2 << 0 << false << "";
    QTest::newRow("checklist not done")         << true  << true << false << 2 << 0 << false << checklist;
    // Enforcing the checklist has no effect while the host has no valid checklist address.
    QTest::newRow("checklist, no url")          << true  << false << false << 2 << 0 << false << "";
    QTest::newRow("checklist passed")           << true  << true << false << 1 << 0 << false << "";
    // Skipping leaves out the default list only. The next row has the same settings, but its
    // custom list failed, and arming is refused again.
    QTest::newRow("default skipped")            << true  << true << true  << 2 << 0 << false << "";
    QTest::newRow("custom failed, skipped")     << true  << true << true  << 2 << 2 << false << checklist;
    QTest::newRow("geo enforced")               << false << true << false << 2 << 0 << true
        << "Arming is currently prohibited. Ensure geo-awareness data are available.";
    // With two reasons the opening sentence appears once and the reasons follow in a fixed order,
    // checklist first.
    QTest::newRow("both")                       << true  << true << false << 2 << 0 << true
        << "Arming is currently prohibited. Ensure the checklist has been completed. Ensure geo-awareness data are available.";
}

void VehicleCommandsTest::armingFollowsRestrictions()
{
    QFETCH(bool, enforceChecklist);
    QFETCH(bool, urlValid);
    QFETCH(bool, skipDefault);
    QFETCH(int, defaultState);
    QFETCH(int, customState);
    QFETCH(bool, enforceGeo);
    QFETCH(QString, refusal);
    Station s;
    Fact enforce(0, QStringLiteral("enforceChecklist"), FactMetaData::Bool);
    Fact skip(0, QStringLiteral("skipDefaultPreflightChecklist"), FactMetaData::Bool);
    Fact geo(0, QStringLiteral("enforceGeoAwarenessData"), FactMetaData::Bool);
    // Both enforcing settings start as false whatever the row says. The row's values come later,
    // as changes the vehicle has to notice by itself.
    enforce.setRawValue(false);
    skip.setRawValue(skipDefault);
    geo.setRawValue(false);
    // The host hands out pointers to these facts. They are set before _connect because the vehicle
    // is created there.
    s.f.host.settings[VehicleHost::EnforceChecklist] = &enforce;
    s.f.host.settings[VehicleHost::SkipDefaultPreflightChecklist] = &skip;
    s.f.host.settings[VehicleHost::EnforceGeoAwarenessData] = &geo;
    s.f.host.checklistUrlValid = urlValid;
    if (enforceGeo) {
        // Announced only for the rows that enforce geo-awareness. In the others the warning does
        // not come, and an announced message that stays away fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("checkGeoAwarenessData")));
    }
    QVERIFY(_connect(s));
    // With nothing enforced at construction the vehicle may arm at once.
    QVERIFY(s.vehicle->canArm());
    s.vehicle->setCustomCheckListState(static_cast<Vehicle::CheckList>(customState));
    s.vehicle->setProperty("checkListState", defaultState);
    QVERIFY(s.vehicle->canArm());
    // Created after the checklist states are set, so it records only what the two settings cause.
    QSignalSpy canArmChanged(s.vehicle, &Vehicle::canArmChanged);
    // Changing the settings is enough; nothing else recomputes.
    enforce.setRawValue(enforceChecklist);
    geo.setRawValue(enforceGeo);
    QCOMPARE(s.vehicle->canArm(), refusal.isEmpty());
    // The signal must come exactly when the answer changes: a row that still allows arming may not
    // raise it.
    QCOMPARE(canArmChanged.isEmpty(), refusal.isEmpty());
    QCOMPARE(s.vehicle->canTakeoff(), refusal.isEmpty());
    // Geo-awareness does not hold back a mission start.
    QCOMPARE(s.vehicle->canStartMission(), refusal.isEmpty() || refusal == QStringLiteral("Arming is currently prohibited. Ensure geo-awareness data are available."));

    s.fake.clearReceived();
    QSignalSpy results(s.vehicle, &Vehicle::mavCommandResult);
    s.vehicle->setArmed(true);
    if (refusal.isEmpty()) {
        // One arming command at a time: the queue refuses a second while the first waits.
        auto armAnswered = [&results]() {
            // Searches all results instead of reading the last, since results of other commands
            // may be among them.
            for (const QList<QVariant>& r : results) {
                if (r.at(2).toInt() == MAV_CMD_COMPONENT_ARM_DISARM) {
                    return true;
                }
            }
            return false;
        };
        WAIT_UNTIL(armAnswered(), 2000);
    }
    s.vehicle->setArmed(false);      // disarming is never refused
    // Two commands if arming was allowed, else only the disarming one. The short wait after this
    // gives an unwanted extra command time to show up.
    WAIT_UNTIL(s.fake.commandCount(MAV_CMD_COMPONENT_ARM_DISARM) >= (refusal.isEmpty() ? 2 : 1), 2000);
    QTest::qWait(100);
    if (refusal.isEmpty()) {
        // The outer parentheses are needed: the preprocessor does not treat braces as a group and
        // would split the macro's arguments at the comma in the list.
        QCOMPARE(_commands(s.fake, { 400 }), (QStringList{ "400@1:1,0,0,0,0,0,0", "400@1:0,0,0,0,0,0,0" }));
        QVERIFY(s.f.host.appMessages.isEmpty());
    } else {
        QCOMPARE(_commands(s.fake, { 400 }), QStringList{ "400@1:0,0,0,0,0,0,0" });
        QCOMPARE(s.f.host.appMessages, QStringList{ refusal });
    }
}

void VehicleCommandsTest::armedStateFollowsVehicle()
{
    Station s;
    QVERIFY(_connect(s));
    QSignalSpy armed(s.vehicle, &Vehicle::armedChanged);
    QSignalSpy armedPosition(s.vehicle, &Vehicle::armedPositionChanged);
    s.f.host.spoken.clear();
    // The armed flag comes with the vehicle's heartbeat, not with the command.
    s.baseMode = 0x81;
    s.customMode = 0x03040000;
    WAIT_UNTIL(s.vehicle->armed(), 2000);
    // The same armed heartbeat keeps coming every 100 ms, but only the change itself may raise the
    // signal.
    QCOMPARE(armed.count(), 1);
    QCOMPARE(armedPosition.count(), 1);
    QVERIFY(s.f.host.spoken.contains(QStringLiteral(" armed")) || s.f.host.spoken.contains(QStringLiteral("armed")));
    // Arming asks when the vehicle armed, and keeps asking for a few seconds only.
    WAIT_UNTIL(s.fake.commandCount(MAV_CMD_REQUEST_FLIGHT_INFORMATION) >= 3, 4000);
    QVERIFY(s.fake.commandCount(MAV_CMD_REQUEST_FLIGHT_INFORMATION) >= 3);
    WAIT_UNTIL(s.vehicle->flightTime()->rawValue().toDouble() >= 1.0, 2000);
    QVERIFY(s.vehicle->flightTime()->rawValue().toDouble() >= 1.0);
    // Read as soon as the time reaches 1 s, so the text is still "1s" and not yet "2s".
    QCOMPARE(s.vehicle->flightTimeStr(), QStringLiteral("1s"));
    QTest::qWait(5000);
    // By now the repeats should have run out. The count is kept and must be the same 1.5 s later.
    const int requests = s.fake.commandCount(MAV_CMD_REQUEST_FLIGHT_INFORMATION);
    QVERIFY2(requests <= 7, qPrintable(QString::number(requests)));   // one per heartbeat start and arming, five repeats
    QTest::qWait(1500);
    QCOMPARE(s.fake.commandCount(MAV_CMD_REQUEST_FLIGHT_INFORMATION), requests);
}

void VehicleCommandsTest::flightTimeText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing flown")          << 0.0    << "0s";
    // Fractions are cut off, not rounded: 1.9 gives "1s".
    QTest::newRow("part of a second")       << 1.9    << "1s";
    QTest::newRow("under a minute")         << 59.0   << "59s";
    QTest::newRow("one minute")             << 60.0   << "1m 0s";
    // 2911 = 48 * 60 + 31. No hour is shown, but once a larger unit is present the smaller ones
    // stay even when zero, as in "1m 0s" and "1h 0m 0s".
    QTest::newRow("under an hour")          << 2911.0 << "48m 31s";
    QTest::newRow("one hour")               << 3600.0 << "1h 0m 0s";
    // 6931 = 3600 + 55 * 60 + 31.
    QTest::newRow("hours, minutes, seconds") << 6931.0 << "1h 55m 31s";
}

// The flight time as text, in whole seconds and with no empty hour part in front.
void VehicleCommandsTest::flightTimeText()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    Station s;
    QVERIFY(_connect(s));
    QSignalSpy changed(s.vehicle, &Vehicle::flightTimeStrChanged);
    s.vehicle->flightTime()->setRawValue(seconds + 0.5);   // a value other than the one to test first
    s.vehicle->flightTime()->setRawValue(seconds);
    // At least one signal is enough, since the two assignments may raise one each.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(s.vehicle->flightTimeStr(), text);
}

void VehicleCommandsTest::missionSequenceIsClamped_data()
{
    QTest::addColumn<int>("seq");
    QTest::addColumn<int>("sent");
    // The station's number counts a home item that the vehicle's mission does not have, so one is
    // taken off: 5 is sent as 4.
    QTest::newRow("5 without home item")    << 5 << 4;
    // The sequence field is an unsigned 16-bit number. Taking one off 0 without a limit would send
    // 65535.
    QTest::newRow("0 does not wrap")        << 0 << 0;
    QTest::newRow("negative")               << -3 << 0;
}

void VehicleCommandsTest::missionSequenceIsClamped()
{
    QFETCH(int, seq);
    QFETCH(int, sent);
    Station s;
    QVERIFY(_connect(s));
    s.fake.clearReceived();
    s.vehicle->setCurrentMissionSequence(seq);
    WAIT_UNTIL(s.fake.messageCount(MAVLINK_MSG_ID_MISSION_SET_CURRENT) == 1, 2000);
    // The wait also ends when its time is up, so the count is checked again. It makes sure that
    // the loop below has a message to look at.
    QCOMPARE(s.fake.messageCount(MAVLINK_MSG_ID_MISSION_SET_CURRENT), 1);
    for (const mavlink_message_t& m : s.fake.receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_MISSION_SET_CURRENT) {
            mavlink_mission_set_current_t current;
            mavlink_msg_mission_set_current_decode(&m, &current);
            QCOMPARE(int(current.seq), sent);
            QCOMPARE(int(current.target_system), 7);
        }
    }
}

void VehicleCommandsTest::rebootNoticeMustBeAddressedToStation_data()
{
    QTest::addColumn<int>("targetSystem");
    QTest::addColumn<int>("targetComponent");
    QTest::addColumn<float>("param6");
    QTest::addColumn<bool>("proven");
    // Whether the USB link has carried enough of the vehicle's frames before the notice arrives.
    QTest::addColumn<bool>("disconnects");
    // 255 and 190 are the station's system and component. Component 0 addresses all components of
    // that system, so the next row disconnects as well.
    QTest::newRow("to this station")        << 255 << 190 << 1.0f << true  << true;
    QTest::newRow("to all components")      << 255 << 0   << 1.0f << true  << true;
    QTest::newRow("to another station")     << 254 << 190 << 1.0f << true  << false;
    QTest::newRow("param6 zero")            << 255 << 190 << 0.0f << true  << false;
    // The USB link's sender has brought nothing yet that shows it is the vehicle.
    QTest::newRow("sender not yet the vehicle's") << 255 << 190 << 1.0f << false << false;
}

void VehicleCommandsTest::rebootNoticeMustBeAddressedToStation()
{
    QFETCH(int, targetSystem);
    QFETCH(int, targetComponent);
    QFETCH(float, param6);
    QFETCH(bool, proven);
    QFETCH(bool, disconnects);
    Station s;
    // The vehicle on a USB serial link (a pty pair) and on UDP.
    const int pty = s.fake.addPtyTransport();
    if (pty < 0) {
        QSKIP("socat is needed for the serial link of this test");
    }
    QVERIFY(_connect(s));
    auto* config = new SerialConfiguration(QStringLiteral("usb"));
    config->setPortName(s.fake.stationPtyPath(pty));
    config->setUsbDirect(true);
    QSharedPointer<LinkConfiguration> shared = s.f.linkManager.addConfiguration(config);
    LinkInterface* serial = s.f.linkManager.createConnectedLink(shared);
    QVERIFY(serial);
    WAIT_UNTIL(s.vehicle->containsLink(serial), 5000);
    // Belonging to the vehicle is not yet proof: the link is already listed here, while heardFrom
    // can still be false.
    QVERIFY(s.vehicle->containsLink(serial));
    if (proven) {
        // The same frames on both links: the USB link carries the vehicle too.
        for (int i = 0; i < 3 * AutopilotSenders::kCopyMinFrames && !s.vehicle->heardFrom(serial); i++) {
            s.fake.sendMessage(s.fake.heartbeat());
            // The short wait runs the event loop so that the frames are delivered. The loop stops
            // as soon as the link is proven and gives up after three times the minimum number of
            // frames.
            QTest::qWait(5);
        }
        QTRY_VERIFY_WITH_TIMEOUT(s.vehicle->heardFrom(serial), 5000);
    } else {
        // Makes sure the row really starts from an unproven link. Otherwise it would not test what
        // it is meant to.
        QVERIFY(!s.vehicle->heardFrom(serial));
    }

    mavlink_message_t m;
    mavlink_msg_command_long_pack_chan(7, 1, MAVLINK_COMM_0, &m, static_cast<uint8_t>(targetSystem), static_cast<uint8_t>(targetComponent),
                                       MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN, 0, 1, 0, 0, 0, 0, param6, 0);
    s.fake.finalize(m);
    s.fake.sendMessageOn(0, m);
    // A fixed wait, because in the rows without a disconnect there is no event to wait for.
    QTest::qWait(500);
    QCOMPARE(s.vehicle->containsLink(serial), !disconnects);
    // Only the USB link may be dropped. The UDP link stays in each row, also when the notice is
    // obeyed.
    QCOMPARE(s.vehicle->containsLink(s.link), true);
}

void VehicleCommandsTest::commandAckSignals()
{
    Station s;
    QVERIFY(_connect(s));
    // No command is sent before the acknowledgements: an incoming ack for
    // MAV_CMD_PREFLIGHT_STORAGE is enough to raise the signal.
    QSignalSpy reset(s.vehicle, &Vehicle::sensorsParametersResetAck);
    for (int result : { int(MAV_RESULT_ACCEPTED), int(MAV_RESULT_DENIED) }) {
        mavlink_message_t m;
        mavlink_msg_command_ack_pack_chan(7, 1, MAVLINK_COMM_0, &m, MAV_CMD_PREFLIGHT_STORAGE, static_cast<uint8_t>(result), 0, 0, 0, 0);
        s.fake.finalize(m);
        s.fake.sendMessage(m);
    }
    WAIT_UNTIL(reset.count() == 2, 2000);
    QCOMPARE(reset.count(), 2);
    // The signals keep the order of the acks: accepted gives true, denied gives false.
    QCOMPARE(reset.at(0).at(0).toBool(), true);
    QCOMPARE(reset.at(1).at(0).toBool(), false);
}

// Runs with a QCoreApplication, so no display is needed, while timers and links still have an
// event loop. The moc output is included below because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(VehicleCommandsTest)
#include "tst_VehicleCommands.moc"
