/*
 * Feeds MAVLink events to a vehicle and follows them from sequence check and metadata lookup to
 * the texts, reports and state they lead to. Tests about lost events use a fake vehicle on a real
 * UDP link, because requests and replies have to travel both ways. Most others hand messages
 * straight to the protocol's signal and compare at once. Events need increasing sequence numbers
 * without gaps, since a hole holds back what follows, and they stay queued until the metadata is
 * set. The kit's metadata is unpacked once for all tests, while some tests write small files of
 * their own.
 */
#include "HealthAndArmingCheckReport.h"
#include "VehicleTestSupport.h"

#include <QProcess>

#include "CustomFirmwarePlugin.h"
#include "FakeParameterServer.h"
#include "MissionCommandTree.h"
#include "MissionManager.h"
#include "ParameterCache.h"
#include "SafePointLandApproaches.h"
#include "SimpleMissionItem.h"

// Vehicle events with the events metadata PX4 publishes (read from the autopilot kit at
// run time): sequence gaps asked for again with REQUEST_EVENT, gaps that stay open,
// events that arrive before the metadata, and the health and arming report with the
// arming refusal it causes.
class VehicleEventsTest : public QObject
{
    Q_OBJECT

private slots:
    void otherModeProblems_data();
    void otherModeProblems();
    // Qt Test calls this once before the test functions, wherever it stands among the slots.
    void initTestCase();
    void gapIsRequestedAndFilled();
    void gapThatStaysOpenIsReported();
    void eventsBeforeMetadata();
    void healthReportBlocksArming();
    void problemsKeepTheirEntries();
    void failsafeAnnouncesHeldWarning();
    void refusedModeSwitchGivesReasons();
    void definitionsReadElsewhereAreTaken_data();
    void definitionsReadElsewhereAreTaken();
    void quickCompassCalibrationFollowsEvents_data();
    void quickCompassCalibrationFollowsEvents();
    void failsafeNearLandingWarnsOfDrift_data();
    void failsafeNearLandingWarnsOfDrift();

private:
    // One event argument. The type picks its width in the message; a double holds every 32-bit
    // integer exactly, so one field serves all three types.
    struct Arg {
        enum Type { U8, U32, F32 } type;
        double value;
    };
    static mavlink_message_t _event(uint16_t sequence, uint32_t subId, uint8_t severity, const QList<Arg>& args = {});
    // An event id has the component in its top byte and the sub id in the lower 24 bits. Component
    // 1 with sub id 12216659 gives 16777216 + 12216659 = 28993875.
    static constexpr uint32_t kPx4 = 1u << 24;
    // Sub ids of PX4's events in the kit's metadata.
    static constexpr uint32_t kLoadParamFailed = 10044444;     // "Error loading settings"
    static constexpr uint32_t kCalibRcOff = 10072599;          // "Calibration: Disabling RC input"
    static constexpr uint32_t kLowBattery = 12216659;          // "Low battery level, return advised"
    static constexpr uint32_t kLowFlightTime = 2308551;        // "Low remaining flight time, return advised"
    // This event opens a health and arming report and the next one closes it; the checks come
    // between the two.
    static constexpr uint32_t kArmingSummary = 11047904;
    static constexpr uint32_t kHealthSummary = 1914663;
    static constexpr uint32_t kNoGlobalPosition = 10011251;    // "No valid global position estimate"
    static constexpr uint32_t kFailsafeGeneric = 14605264;     // "Failsafe activated: ..." with the checks appended
    static constexpr uint32_t kModeSwitchNotAvail = 10503063;  // "Switching to mode '...' is currently not possible", likewise
    static constexpr uint32_t kNoManualControl = 453929;       // "No manual control input"
    static constexpr uint32_t kEstimatorMissingData = 6054338; // "Waiting for estimator to initialize"
    void _report(SinkVehicle& station, uint16_t& sequence, uint32_t canArm, uint32_t gpsError, const QList<QPair<uint32_t, uint8_t>>& checks);

    // Removed with its contents when the test object goes, so the files in it are there for all
    // the tests.
    QTemporaryDir _dir;
    QString _metadata;
};

void VehicleEventsTest::initTestCase()
{
    // Creating the object is all that is needed of it; static keeps it alive after this method
    // returns, for the tests that follow.
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    const QString kit = QStringLiteral(SKYLOOM_SOURCE_DIR "/../../shared/px4-sitl/etc/extras/all_events.json.xz");
    const QString shared = QStringLiteral("/work/shared/px4-sitl/etc/extras/all_events.json.xz");
    const QString packed = QFile::exists(kit) ? kit : shared;
    if (!QFile::exists(packed)) {
        // A skip in initTestCase skips the whole test program, also the tests that bring metadata
        // of their own.
        QSKIP("The PX4 autopilot kit (../shared/px4-sitl) is not here: its events metadata is needed");
    }
    QProcess xz;
    // With -dc xz writes the unpacked text to its standard output and leaves the packed file as it
    // is.
    xz.start(QStringLiteral("xz"), { QStringLiteral("-dc"), packed });
    QVERIFY(xz.waitForFinished(10000));
    _metadata = _dir.filePath(QStringLiteral("all_events.json"));
    // Closed, and so written out completely, when the method returns and before a test reads it.
    QFile out(_metadata);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(xz.readAllStandardOutput());
}

// Builds an event of component 1. The arguments are laid end to end without padding, in the order
// and widths the metadata declares: a U8 followed by four U32 takes 1 + 4 * 4 = 17 bytes.
mavlink_message_t VehicleEventsTest::_event(uint16_t sequence, uint32_t subId, uint8_t severity, const QList<Arg>& args)
{
    // 40 bytes is the size of the message's argument field. Nothing checks the offset, so the
    // arguments of a call must fit; what they leave free stays zero.
    uint8_t arguments[40] = {};
    int offset = 0;
    for (const Arg& a : args) {
        if (a.type == Arg::U8) {
            arguments[offset++] = static_cast<uint8_t>(a.value);
        } else if (a.type == Arg::U32) {
            const uint32_t v = static_cast<uint32_t>(a.value);
            // After a U8 the offset is odd, so the value is copied bytewise and not stored through
            // a wider pointer.
            memcpy(arguments + offset, &v, 4);
            offset += 4;
        } else {
            const float v = static_cast<float>(a.value);
            memcpy(arguments + offset, &v, 4);
            offset += 4;
        }
    }
    mavlink_message_t m;
    mavlink_msg_event_pack_chan(7, 1, MAVLINK_COMM_0, &m, 0, 0, kPx4 | subId, 1000, sequence, severity, arguments);
    return m;
}

void VehicleEventsTest::gapIsRequestedAndFilled()
{
    VehicleFixture f;
    FakeVehicle fake(7, 1);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("udp")));
    fake.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(7);
    QVERIFY(vehicle);
    // Set before the first event, so that events can be turned into texts as they come.
    vehicle->setEventsMetadata(1, _metadata, QString());

    QList<mavlink_request_event_t> requests;
    FakeVehicle* fakePtr = &fake;
    fake.setMessageHandler(MAVLINK_MSG_ID_REQUEST_EVENT, [&requests, fakePtr](int, const mavlink_message_t& m) {
        mavlink_request_event_t request;
        mavlink_msg_request_event_decode(&m, &request);
        requests << request;
        // Sends the missing event when it is asked for, under its old sequence number, as that is
        // what closes the gap.
        if (request.first_sequence == 12) {
            mavlink_message_t missing = _event(12, kLowBattery, MAV_SEVERITY_WARNING);
            fakePtr->finalize(missing);
            fakePtr->sendMessage(missing);
        }
    });
    QSignalSpy texts(vehicle, &Vehicle::textMessageReceived);
    // Starts at 10 and leaves out 12. The first number seen is taken as the beginning, so nothing
    // before 10 is asked for, as the check of the first request shows.
    for (auto [seq, id] : QList<QPair<uint16_t, uint32_t>>{ { 10, kLoadParamFailed }, { 11, kCalibRcOff }, { 13, kLowFlightTime } }) {
        mavlink_message_t m = _event(seq, id, MAV_SEVERITY_WARNING);
        fake.finalize(m);
        fake.sendMessage(m);
    }
    // Three events are sent here and the fourth text comes from the one the handler adds.
    WAIT_UNTIL(texts.count() == 4, 3000);
    QStringList order;
    for (const QList<QVariant>& t : texts) {
        order << t.at(3).toString();
    }
    // Event 12 is sent after 13 but listed before it: 13 was held back until the gap was filled.
    QCOMPARE(order, (QStringList{ "Error loading settings", "Calibration: Disabling RC input",
                                  "Low battery level, return advised", "Low remaining flight time, return advised" }));
    // Only the first request is looked at, because the station may ask again before the reply
    // arrives.
    QVERIFY(!requests.isEmpty());
    QCOMPARE(int(requests.first().first_sequence), 12);
    QCOMPARE(int(requests.first().last_sequence), 12);
    QCOMPARE(int(requests.first().target_system), 7);
    QCOMPARE(int(requests.first().target_component), 1);
    // Sent by this station's planner component.
    for (const mavlink_message_t& m : fake.receivedMessages()) {
        if (m.msgid == MAVLINK_MSG_ID_REQUEST_EVENT) {
            QCOMPARE(int(m.compid), MAVLinkProtocol::kGcsComponentId);
        }
    }
}

// A check that touches the current mode belongs to that mode, even when it concerns other modes
// too; it is listed for other modes when the current group is not among its groups.
void VehicleEventsTest::otherModeProblems_data()
{
    QTest::addColumn<int>("currentModeGroup");
    QTest::addColumn<bool>("listedForOtherModes");
    // The check concerns groups 1 and 3; other modes are group 3.
    QTest::newRow("current group 1: the check is the current mode's") << 1 << false;
    QTest::newRow("current group 2: the check is another mode's") << 2 << true;
    // Group numbers come from the vehicle's metadata; one past the mask's 64 bits is
    // simply not a group the check names.
    QTest::newRow("current group 70") << 70 << true;
    // Tells a wrapped shift from a correct one: 65 - 64 = 1 is a group the check names, so
    // wrapping would give false here. For 70 it would give bit 6, which is not named, and the
    // result would be the same either way.
    QTest::newRow("current group 65 (bit 1 once wrapped)") << 65 << true;
}

// Works on the report class alone, with hand-made results in place of a vehicle and its events.
void VehicleEventsTest::otherModeProblems()
{
    QFETCH(int, currentModeGroup);
    QFETCH(bool, listedForOtherModes);
    HealthAndArmingCheckReport report;
    // The mask holds one bit per mode group, here bit 3, and names the groups that stand for the
    // other modes.
    report.setOtherModeGroupsMask(uint64_t(1) << 3);
    events::HealthAndArmingChecks::Results results;
    events::HealthAndArmingChecks::Check check;
    check.message = "Payload not ready";
    // Bits 1 and 3 give the mask 2 + 8 = 10.
    check.affectedModeGroups = (uint64_t(1) << 1) | (uint64_t(1) << 3);
    check.logLevels = uint8_t(events::LogLevel::Warning);
    results.checks.push_back(check);
    report.update(MAV_COMP_ID_AUTOPILOT1, results, currentModeGroup);
    QCOMPARE(report.problemsForOtherModes()->count() == 1, listedForOtherModes);
    QCOMPARE(report.hasOtherModeProblems(), listedForOtherModes);
}

void VehicleEventsTest::gapThatStaysOpenIsReported()
{
    VehicleFixture f;
    FakeVehicle fake(7, 1);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("udp")));
    fake.startHeartbeats(200);
    Vehicle* vehicle = f.waitForVehicle(7);
    QVERIFY(vehicle);
    vehicle->setEventsMetadata(1, _metadata, QString());
    QSignalSpy texts(vehicle, &Vehicle::textMessageReceived);
    // Between 1 and 4 two events are missing, 2 and 3. Expecting the warning also makes the test
    // fail if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Events got lost: 2 comp_id: 1")));
    for (auto [seq, id] : QList<QPair<uint16_t, uint32_t>>{ { 1, kLoadParamFailed }, { 4, kLowFlightTime } }) {
        mavlink_message_t m = _event(seq, id, MAV_SEVERITY_WARNING);
        fake.finalize(m);
        fake.sendMessage(m);
    }
    // Event 4 waits behind the gap and is released when the station gives up; the fake vehicle has
    // no handler that would send 2 and 3.
    WAIT_UNTIL(texts.count() == 2, 3000);
    QCOMPARE(texts.count(), 2);
    QCOMPARE(texts.last().at(3).toString(), QStringLiteral("Low remaining flight time, return advised"));
    // The station asks exactly three times before it counts the events as lost.
    QCOMPARE(fake.messageCount(MAVLINK_MSG_ID_REQUEST_EVENT), 3);
    // Numbering goes on from there.
    mavlink_message_t next = _event(5, kLowBattery, MAV_SEVERITY_WARNING);
    // Event 4 was the last one handled, so 5 is the next in line and gets its text.
    fake.finalize(next);
    fake.sendMessage(next);
    WAIT_UNTIL(texts.count() == 3, 2000);
    QCOMPARE(texts.count(), 3);
}

// Without metadata an event cannot be turned into text, so it is kept, but not without limit: of
// 60 events the first 51 are dropped and 60 - 51 = 9 remain.
void VehicleEventsTest::eventsBeforeMetadata()
{
    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    QSignalSpy texts(s.vehicle, &Vehicle::textMessageReceived);
    for (uint16_t seq = 1; seq <= 60; seq++) {
        // Odd numbers carry one text and even numbers the other, so the first text replayed tells
        // whether the replay starts at an even number such as 52.
        emit s.fixture->protocol.messageReceived(s.link, _event(seq, seq % 2 ? kLoadParamFailed : kCalibRcOff, MAV_SEVERITY_WARNING));
    }
    QCOMPARE(texts.count(), 0);
    // There is one handler per component; this is the one of component 1, which sent all the
    // events.
    QCOMPARE(s.vehicle->_eventHandler(1).pendingEventCount(), 9);
    s.vehicle->setEventsMetadata(1, _metadata, QString());
    // Only the events kept since the last drop (52 to 60) are replayed, in order.
    QCOMPARE(texts.count(), 9);
    QCOMPARE(texts.first().at(3).toString(), QStringLiteral("Calibration: Disabling RC input"));    // event 52
    QCOMPARE(s.vehicle->_eventHandler(1).pendingEventCount(), 0);
    // The metadata alone answers this, before any report has arrived; component 100 was given no
    // metadata.
    QVERIFY(s.vehicle->checkHealthAndArmingChecksSupported(1));
    QVERIFY(!s.vehicle->checkHealthAndArmingChecksSupported(100));
    s.stop();
}

// Sends one complete report: the opening summary, the checks, the closing summary. The sequence
// belongs to the caller and moves on by the number of checks plus two, so the next report follows
// without a gap. In canArm and in the first value of a check, bit n stands for mode group n; the
// second value is the severity.
void VehicleEventsTest::_report(SinkVehicle& s, uint16_t& sequence, uint32_t canArm, uint32_t gpsError,
                                const QList<QPair<uint32_t, uint8_t>>& checks)
{
    auto deliver = [&s](const mavlink_message_t& m) { emit s.fixture->protocol.messageReceived(s.link, m); };
    // Braces refuse to turn an integer variable into a double silently, hence the explicit
    // double() around the masks.
    deliver(_event(sequence++, kArmingSummary, 8, { { Arg::U8, 0 }, { Arg::U32, double(gpsError) }, { Arg::U32, 0 },
                                                   { Arg::U32, double(canArm) }, { Arg::U32, double(0xFFFFFFFF) } }));
    // All checks use the same event and therefore the same text; they differ in mode groups and
    // severity.
    for (const auto& check : checks) {
        deliver(_event(sequence++, kNoGlobalPosition, check.second, { { Arg::U32, double(check.first) }, { Arg::U8, 0 } }));
    }
    // Closes the report. The GPS error stands in both summaries, so the two agree.
    deliver(_event(sequence++, kHealthSummary, 8, { { Arg::U8, 0 }, { Arg::U32, double(0xFFFFFFFF) }, { Arg::U32, double(gpsError) },
                                                   { Arg::U32, 0 } }));
}

void VehicleEventsTest::healthReportBlocksArming()
{
    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    // Position mode: PX4 main mode 3, mode group 2 in the metadata.
    emit s.fixture->protocol.messageReceived(s.link, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 1, 0x00030000));
    s.vehicle->setEventsMetadata(1, _metadata, QString());
    HealthAndArmingCheckReport* report = s.vehicle->healthAndArmingCheckReport();
    // Metadata does not make the report supported, a received report does. Until then arming is
    // not held back, so a vehicle that sends no reports can still be armed.
    QVERIFY(!report->supported());
    QVERIFY(s.vehicle->canArm());

    uint16_t sequence = 1;
    // ~(1u << 2) is 0xFFFFFFFB: every mode group may arm except 2, the current one. The check
    // names the same group with the mask 4.
    _report(s, sequence, ~(1u << 2), 8, { { 1u << 2, MAV_SEVERITY_ERROR } });
    QVERIFY(report->supported());
    QVERIFY(!report->canArm());
    QCOMPARE(report->gpsState(), QStringLiteral("red"));
    QCOMPARE(report->problemsForCurrentMode()->count(), 1);
    auto* problem = qobject_cast<HealthAndArmingCheckProblem*>(report->problemsForCurrentMode()->get(0));
    QCOMPARE(problem->message(), QStringLiteral("No valid global position estimate"));
    QCOMPARE(problem->severity(), QStringLiteral("error"));
    QCOMPARE(int(report->highestSeverity()), int(MAV_SEVERITY_ERROR));

    QVERIFY(!s.vehicle->canArm());
    // The request is answered by the station itself with a message to the operator.
    s.vehicle->setArmed(true);
    QCOMPARE(s.fixture->host.appMessages,
             QStringList{ "Arming is currently prohibited. Ensure no vehicle issues are reported." });

    // The next report allows arming in this mode.
    _report(s, sequence, 0xFFFFFFFF, 0, {});
    QVERIFY(report->canArm());
    QVERIFY(s.vehicle->canArm());
    QCOMPARE(report->gpsState(), QStringLiteral("green"));
    QCOMPARE(report->problemsForCurrentMode()->count(), 0);
    // A lower number is more serious and MAVLink's severities end at 7, so 9 stands for no problem
    // at all.
    QCOMPARE(int(report->highestSeverity()), 9);
    s.stop();
}

// A problem that comes again in the next report has to stay the same object, not be replaced by an
// equal one, or whoever holds it would lose it with each report.
void VehicleEventsTest::problemsKeepTheirEntries()
{
    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    emit s.fixture->protocol.messageReceived(s.link, vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 1, 0x00030000));
    s.vehicle->setEventsMetadata(1, _metadata, QString());
    HealthAndArmingCheckReport* report = s.vehicle->healthAndArmingCheckReport();
    uint16_t sequence = 1;
    _report(s, sequence, 0, 0, { { 1u << 2, MAV_SEVERITY_WARNING } });
    QCOMPARE(report->problemsForCurrentMode()->count(), 1);
    QObject* first = report->problemsForCurrentMode()->get(0);
    _report(s, sequence, 0, 0, { { 1u << 2, MAV_SEVERITY_WARNING } });
    // Compares addresses, not contents.
    QCOMPARE(report->problemsForCurrentMode()->get(0), first);
    // The same check at another severity is another problem.
    _report(s, sequence, 0, 0, { { 1u << 2, MAV_SEVERITY_ERROR } });
    QCOMPARE(report->problemsForCurrentMode()->count(), 1);
    QVERIFY(report->problemsForCurrentMode()->get(0) != first);
    s.stop();
}

void VehicleEventsTest::failsafeAnnouncesHeldWarning()
{
    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    auto deliver = [&s](const mavlink_message_t& m) { emit s.fixture->protocol.messageReceived(s.link, m); };
    // 0x81 is 128 + 1: armed, with the custom mode valid.
    deliver(vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x81, 0x00030000));
    QVERIFY(s.vehicle->armed());
    s.vehicle->setEventsMetadata(1, _metadata, QString());
    uint16_t sequence = 1;
    _report(s, sequence, 0xFFFFFFFF, 0, {});     // the first complete report: nothing to announce
    // Drops what was spoken while setting up, so the count at the end covers the failsafe alone.
    s.fixture->host.spoken.clear();
    // A new warning of the current mode is held, then a failsafe names it.
    deliver(_event(sequence++, kArmingSummary, 8, { { Arg::U8, 0 }, { Arg::U32, 0 }, { Arg::U32, 0 },
                                                   { Arg::U32, double(0xFFFFFFFF) }, { Arg::U32, double(0xFFFFFFFF) } }));
    // The mask 4 is mode group 2, that of the Position mode the vehicle is in, which makes this a
    // warning of the current mode.
    deliver(_event(sequence++, kNoGlobalPosition, MAV_SEVERITY_WARNING, { { Arg::U32, double(1u << 2) }, { Arg::U8, 0 } }));
    deliver(_event(sequence++, kHealthSummary, 8, { { Arg::U8, 0 }, { Arg::U32, double(0xFFFFFFFF) }, { Arg::U32, 0 }, { Arg::U32, 0 } }));
    // The report is complete, but its warning is not listed yet; a failsafe arriving now can still
    // take it along.
    QCOMPARE(s.vehicle->messageHandler()->messageCount(), 0);
    deliver(_event(sequence++, kFailsafeGeneric, MAV_SEVERITY_CRITICAL, { { Arg::U32, 0x00030000 }, { Arg::U8, 1 } }));
    VehicleMessageHandler* handler = s.vehicle->messageHandler();
    QCOMPARE(handler->messageCount(), 1);
    const QString listed = qobject_cast<VehicleMessage*>(handler->messages()->get(0))->text();
    QVERIFY2(listed.startsWith(QStringLiteral("Failsafe activated: Autopilot disengaged")), qPrintable(listed));
    // The held warning is joined to the failsafe's own text after a line break, within one
    // message.
    QVERIFY2(listed.endsWith(QStringLiteral("<br/>No valid global position estimate")), qPrintable(listed));
    // Leaves the held warning time to come up by itself; listed a second time, it would raise the
    // count checked next.
    QTest::qWait(400);
    // Listed once, with the failsafe; spoken after it.
    QCOMPARE(handler->messageCount(), 1);
    const QStringList spoken = s.fixture->host.spoken;
    QCOMPARE(spoken.count(), 2);
    QVERIFY(spoken.at(0).startsWith(QStringLiteral("Failsafe activated")));
    QCOMPARE(spoken.at(1), QStringLiteral("No valid global position estimate"));
    s.stop();
}

// PX4 refuses a mode switch with an event that names the mode: the checks that stand in
// that mode's way follow its text, one on a line, and the whole is listed and shown
// to the operator as an error.
void VehicleEventsTest::refusedModeSwitchGivesReasons()
{
    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    auto deliver = [&s](const mavlink_message_t& m) { emit s.fixture->protocol.messageReceived(s.link, m); };
    // Armed and holding (PX4's auto loiter); Position mode is mode group 2.
    deliver(vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0x81, 0x03040000));
    s.vehicle->setEventsMetadata(1, _metadata, QString());
    uint16_t sequence = 1;
    _report(s, sequence, 0xFFFFFFFF, 0, {});
    // The checks of the next report: two against Position, one against another mode group.
    deliver(_event(sequence++, kArmingSummary, 8, { { Arg::U8, 0 }, { Arg::U32, 0 }, { Arg::U32, 0 },
                                                   { Arg::U32, double(~(1u << 2)) }, { Arg::U32, double(0xFFFFFFFF) } }));
    // This check and the next carry the mask 4, mode group 2, and so stand in the way of Position.
    deliver(_event(sequence++, kNoGlobalPosition, MAV_SEVERITY_ERROR, { { Arg::U32, double(1u << 2) }, { Arg::U8, 0 } }));
    deliver(_event(sequence++, kNoManualControl, MAV_SEVERITY_ERROR, { { Arg::U32, double(1u << 2) }, { Arg::U8, 0 } }));
    // Mask 16 is mode group 4. The check is in the same report but must not appear among the
    // reasons for Position.
    deliver(_event(sequence++, kEstimatorMissingData, MAV_SEVERITY_ERROR, { { Arg::U32, double(1u << 4) }, { Arg::U8, 0 } }));
    deliver(_event(sequence++, kHealthSummary, 8, { { Arg::U8, 0 }, { Arg::U32, double(0xFFFFFFFF) }, { Arg::U32, 0 }, { Arg::U32, 0 } }));
    VehicleMessageHandler* handler = s.vehicle->messageHandler();
    // Empties the list and the host's messages, so that what is found below comes from the refusal
    // and not from the report.
    handler->clearMessages();
    s.fixture->host.messages.clear();

    // Position control: custom mode 0x00030000, PX4's navigation state 2.
    deliver(_event(sequence++, kModeSwitchNotAvail, MAV_SEVERITY_CRITICAL, { { Arg::U32, 0x00030000 }, { Arg::U8, 2 } }));
    VehicleMessage* refusal = nullptr;
    // Searches for the refusal by the start of its text, without relying on its place in the list
    // or on being alone there.
    for (int i = 0; i < handler->messageCount() && !refusal; i++) {
        auto* message = qobject_cast<VehicleMessage*>(handler->messages()->get(i));
        refusal = message->text().startsWith(QStringLiteral("Switching to mode")) ? message : nullptr;
    }
    QVERIFY(refusal);
    const QString listed = refusal->text();
    // Compares the whole text: the reasons keep the order of the report, each starts with a dash
    // and ends with a line break, and the estimator check is absent.
    QCOMPARE(listed, QStringLiteral("Switching to mode 'Position control' is currently not possible<br/>"
                                    "- No valid global position estimate<br/>- No manual control input<br/>"));
    QCOMPARE(refusal->type(), VehicleMessage::MessageError);
    bool shown = false;
    for (const auto& message : s.fixture->host.messages) {
        // The host may have been given other messages as well; one with the same text and type is
        // enough.
        shown |= message.text == listed && message.type == VehicleMessage::MessageError;
    }
    QVERIFY(shown);
    s.stop();
}

// Events metadata read by a parser of its own (as a worker thread reads it) and taken by
// the vehicle's: the same as loading the file there, into an empty parser or beside a file
// loaded before (later events and enums replace earlier ones, protocols add up, and an
// enum of the later file gives an earlier event's argument its type).
void VehicleEventsTest::definitionsReadElsewhereAreTaken_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("later");
    // Event 7 has an argument of type mode_t, which this file does not define, so the event cannot
    // be parsed from this file alone.
    const QByteArray withMode = R"({"components":{"1":{"namespace":"px4","supported_protocols":["health_and_arming_check"],
        "navigation_mode_groups":{"groups":{"3":[1,2]}},
        "event_groups":{"default":{"events":{"7":{"name":"in_mode","message":"In mode {1}","arguments":[{"type":"mode_t","name":"m"}]},
                                             "8":{"name":"old","message":"Old text"}}}}}}})";
    // Brings the missing enum, a second protocol, another mode group and a new text for event 8,
    // one change for each kind of definition that is merged.
    const QByteArray modeEnum = R"({"components":{"1":{"namespace":"px4","supported_protocols":["other"],
        "navigation_mode_groups":{"groups":{"4":[5]}},
        "enums":{"mode_t":{"type":"uint8_t","entries":{"2":{"name":"auto","description":"Auto"}}}},
        "event_groups":{"default":{"events":{"8":{"name":"new","message":"New text"}}}}}}})";
    QTest::newRow("into an empty parser") << QByteArray() << withMode;
    QTest::newRow("beside a file loaded before") << withMode << modeEnum;
}

void VehicleEventsTest::definitionsReadElsewhereAreTaken()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, later);

    // The measure for the comparison: this parser loads the files itself, while the one below
    // loads the earlier file and takes over the later one.
    events::parser::Parser loadedHere;
    events::parser::Parser taking;
    if (!earlier.isEmpty()) {
        QVERIFY(loadedHere.loadDefinitions(earlier.toStdString()));
        QVERIFY(taking.loadDefinitions(earlier.toStdString()));
    }
    QVERIFY(loadedHere.loadDefinitions(later.toStdString()));
    events::parser::Parser elsewhere;
    QVERIFY(elsewhere.loadDefinitions(later.toStdString()));
    taking.takeDefinitions(elsewhere);
    // Taking moves the definitions, so the parser that read them is left empty.
    QVERIFY(!elsewhere.hasDefinitions());
    QVERIFY(taking.hasDefinitions());

    QCOMPARE(taking.supportedProtocols(1), loadedHere.supportedProtocols(1));
    QCOMPARE(taking.navigationModeGroups(1), loadedHere.navigationModeGroups(1));
    // 7 depends on the enum, 8 is replaced by the later file, and 9 is in neither file and must be
    // unknown to both parsers.
    for (uint32_t subId : { 7u, 8u, 9u }) {
        mavlink_event_t event {};
        event.id = kPx4 | subId;
        // 2 is the value the later file's enum names, so the text of event 7 shows whether the
        // entry was found.
        event.arguments[0] = 2;
        const std::unique_ptr<events::parser::ParsedEvent> expected = loadedHere.parse(event);
        const std::unique_ptr<events::parser::ParsedEvent> parsed = taking.parse(event);
        // Both must agree on whether the event can be parsed before the results are used, as an
        // unknown event gives a null pointer.
        QCOMPARE(bool(parsed), bool(expected));
        if (parsed) {
            QCOMPARE(parsed->name(), expected->name());
            QCOMPARE(parsed->message(), expected->message());
        }
    }
    // The enum of the later file types the earlier event's argument.
    mavlink_event_t inMode {};
    inMode.id = kPx4 | 7;
    // False in the row with the empty parser, where mode_t is never defined, and true when the
    // later file adds it.
    QCOMPARE(bool(taking.parse(inMode)), !earlier.isEmpty());
}

// Magnetic interference makes the quick compass calibration required, unless an external
// sensor estimate is fused (the compass does not steer then); the yaw alignment of the
// estimator afterwards means it is done. The vehicle says so once per change.
void VehicleEventsTest::quickCompassCalibrationFollowsEvents_data()
{
    QTest::addColumn<bool>("externalFused");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("required");
    QTest::addColumn<int>("changes");

    const QString interference = QStringLiteral("check_estimator_mag_interference");
    const QString aligned = QStringLiteral("ekf2_yaw_align");
    QTest::newRow("interference") << false << QStringList{ interference } << true << 1;
    // The second interference finds the calibration already required, so there is one change and
    // not two.
    QTest::newRow("interference twice") << false << QStringList{ interference, interference } << true << 1;
    QTest::newRow("interference, then yaw aligned") << false << QStringList{ interference, aligned } << false << 2;
    QTest::newRow("aligned, then interference again") << false << QStringList{ interference, aligned, interference } << true << 3;
    // With nothing required the alignment has nothing to clear and no change is announced.
    QTest::newRow("yaw aligned alone") << false << QStringList{ aligned } << false << 0;
    QTest::newRow("interference with an external estimate fused") << true << QStringList{ interference } << false << 0;
}

void VehicleEventsTest::quickCompassCalibrationFollowsEvents()
{
    QFETCH(bool, externalFused);
    QFETCH(QStringList, events);
    QFETCH(bool, required);
    QFETCH(int, changes);

    // A small file with just the two events the rows use, written anew for each row.
    const QString metadata = _dir.filePath(QStringLiteral("compass_events.json"));
    QFile file(metadata);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version":2,"components":{"1":{"namespace":"px4","event_groups":{"default":{"events":{
        "15713375":{"name":"check_estimator_mag_interference","message":"Strong magnetic interference"},
        "901":{"name":"ekf2_yaw_align","message":"Yaw aligned"}}}}}}})");
    // Closed here so that the text is on disk before the vehicle reads the file.
    file.close();

    SinkVehicle s;
    QVERIFY(s.start(QStringLiteral("sink"), 7));
    auto deliver = [&s](const mavlink_message_t& m) { emit s.fixture->protocol.messageReceived(s.link, m); };
    deliver(vmsgs::heartbeat(7, 1, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 1, 0x00030000));
    s.vehicle->setEventsMetadata(1, metadata, QString());
    if (externalFused) {
        // The status has to arrive before the interference, because the estimate in use at that
        // moment decides whether the calibration becomes required.
        mavlink_message_t status;
        mavlink_msg_estimator_status_pack_chan(7, 1, MAVLINK_COMM_0, &status, 0, ESTIMATOR_ATTITUDE | 512,
                                               0, 0, 0, 0, 0, 0, 0, 0);
        deliver(status);
        QVERIFY(s.vehicle->externalSensorEstimateFused());
    }
    QVERIFY(!s.vehicle->quickCompassCalRequired());
    QSignalSpy changed(s.vehicle, &Vehicle::compassCalRequiredChanged);
    uint16_t sequence = 1;
    for (const QString& name : events) {
        // Any name other than the yaw alignment is sent as interference, so a row with a third
        // event needs its own id here and an entry in the file above.
        deliver(_event(sequence++, name == QLatin1String("ekf2_yaw_align") ? 901 : 15713375, MAV_SEVERITY_WARNING));
    }
    QCOMPARE(s.vehicle->quickCompassCalRequired(), required);
    QCOMPARE(changed.count(), changes);
    s.stop();
}

// The rows step over the limits one at a time: 150 m from the landing point counts as near and 250
// m does not, 30 m below its height counts and 41 m does not.
void VehicleEventsTest::failsafeNearLandingWarnsOfDrift_data()
{
    QTest::addColumn<uint32_t>("customMode");
    QTest::addColumn<QString>("landing");       // "approaches", "mission land", "mission waypoint" or ""
    QTest::addColumn<double>("distance");       // metres from the landing point
    QTest::addColumn<double>("below");          // metres below the landing point's descend height
    QTest::addColumn<int>("gpsControl");
    QTest::addColumn<bool>("drift");

    // PX4's custom modes: main mode in the third byte, sub mode in the fourth.
    const uint32_t position = 0x00030000;
    const uint32_t land = 0x06040000;
    const uint32_t rtl = 0x05040000;
    const uint32_t mission = 0x04040000;
    // Land mode needs no landing point, as the vehicle is already coming down; GPS in use is what
    // makes the difference to the next row.
    QTest::newRow("land mode") << land << QString() << 0.0 << 0.0 << 0 << true;
    QTest::newRow("land mode with GPS used") << land << QString() << 0.0 << 0.0 << 7 << false;
    QTest::newRow("position mode, far from landing") << position << "approaches" << 2000.0 << 0.0 << 0 << false;
    QTest::newRow("return near the approaches") << rtl << "approaches" << 150.0 << 30.0 << 0 << true;
    QTest::newRow("return far from the approaches") << rtl << "approaches" << 250.0 << 30.0 << 0 << false;
    // A negative value means above: the vehicle is 50 m higher than the descend height.
    QTest::newRow("return near, far above the approaches") << rtl << "approaches" << 150.0 << -50.0 << 0 << false;
    QTest::newRow("return without approaches") << rtl << QString() << 0.0 << 0.0 << 0 << false;
    QTest::newRow("mission, near its land item") << mission << "mission land" << 150.0 << 30.0 << 0 << true;
    QTest::newRow("mission, far from its land item") << mission << "mission land" << 250.0 << 30.0 << 0 << false;
    QTest::newRow("mission, 41 m below its land item") << mission << "mission land" << 150.0 << 41.0 << 0 << false;
    // Same place and height as the row near the land item, but the current item is not a landing.
    QTest::newRow("mission, near a waypoint") << mission << "mission waypoint" << 150.0 << 30.0 << 0 << false;
    QTest::newRow("mission without a current item") << mission << QString() << 0.0 << 0.0 << 0 << false;
}

// A vehicle that does not fuse GPS and meets a failsafe while landing or close to its
// landing point is told to drift with the wind, not the failsafe itself.
void VehicleEventsTest::failsafeNearLandingWarnsOfDrift()
{
    QFETCH(uint32_t, customMode);
    QFETCH(QString, landing);
    QFETCH(double, distance);
    QFETCH(double, below);
    QFETCH(int, gpsControl);
    QFETCH(bool, drift);

    // The file holds the failsafe event alone, with a short text that is easy to tell from the
    // drift warning.
    const QString metadata = _dir.filePath(QStringLiteral("failsafe_events.json"));
    QFile file(metadata);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version":2,"components":{"1":{"namespace":"px4","event_groups":{"default":{"events":{
        "14605264":{"name":"commander_failsafe_enter_generic","message":"Failsafe activated"}}}}}}})");
    file.close();

    VehicleFixture f;
    FakeVehicle fake(7, 1);
    fake.setVehicleType(MAV_TYPE_VTOL_TAILSITTER_QUADROTOR, MAV_AUTOPILOT_PX4);
    fake.setMessageRequestRule(MAVLINK_MSG_ID_AUTOPILOT_VERSION, FakeVehicle::MessageRequestRule{ false, MAV_RESULT_ACCEPTED });
    FakeParameterServer params(&fake);
    // Has to be in place before the parameters are loaded: 0 means that GPS is not fused, and the
    // row with 7 stands for GPS in use.
    params.addParameter(1, QStringLiteral("EKF2_GPS_CTRL"), MAV_PARAM_TYPE_INT32, gpsControl);
    params.addGeneratedParameters(1, 10);
    // Armed: the land approaches stay where they are put.
    fake.setHeartbeatMode(MAV_MODE_FLAG_SAFETY_ARMED | MAV_MODE_FLAG_CUSTOM_MODE_ENABLED, customMode);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("udp")));
    fake.startHeartbeats(100);
    Vehicle* vehicle = f.waitForVehicle(7);
    QVERIFY(vehicle);
    // Starts without cached parameters, so the value of this row is the one that counts.
    QTemporaryDir cacheDir;
    ParameterCache cache(QDir(cacheDir.path()), 200);
    vehicle->parameterManager()->setParameterCache(&cache);
    vehicle->parameterManager()->checkParamCache(0);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 20000);
    QTRY_VERIFY(vehicle->armed());
    // The names are asked of the vehicle, so the test does not depend on how its firmware plugin
    // words them.
    const QString expectedMode = customMode == 0x06040000 ? vehicle->landFlightMode()
                               : customMode == 0x05040000 ? vehicle->rtlFlightMode()
                               : customMode == 0x04040000 ? vehicle->missionFlightMode()
                                                          : QStringLiteral("Position");
    // The failsafe is judged by the current mode, so the heartbeat that carries the mode must have
    // been handled first.
    QTRY_COMPARE(vehicle->flightMode(), expectedMode);
    QVERIFY(vehicle->homeLandApproaches());

    auto deliver = [&f, vehicle](const mavlink_message_t& m) { emit f.protocol.messageReceived(vehicle->priorityLink(), m); };
    const QGeoCoordinate landingPoint(47.3977, 8.5456, 500.0);
    const double descendHeight = 30.0;
    // The third argument is the climb, so a vehicle 30 m below is placed at 500 - 30 = 470 m; the
    // descend height is added in the message.
    const QGeoCoordinate at = landingPoint.atDistanceAndAzimuth(distance, 30.0, -below);
    mavlink_message_t position;
    // The message takes degrees times 10^7 and millimetres. For 30 m below, the altitude is (470 +
    // 30) * 1000 = 500000, against a landing height of 530 m.
    mavlink_msg_global_position_int_pack_chan(7, 1, MAVLINK_COMM_0, &position, 0, int32_t(at.latitude() * 1e7),
                                              int32_t(at.longitude() * 1e7), int32_t((at.altitude() + descendHeight) * 1000),
                                              50000, 0, 0, 0, 0);
    deliver(position);
    // Landing without GPS fusion the vehicle keeps its last position (none here).
    QVERIFY(vehicle->coordinate().isValid() || (expectedMode == vehicle->landFlightMode() && gpsControl == 0));

    // Declared outside the branch because the mission manager is given a plain pointer to the
    // item, which must still exist when the failsafe arrives. The item is destroyed before the
    // command tree it was made with.
    std::unique_ptr<MissionCommandTree> commands;
    std::unique_ptr<SimpleMissionItem> item;
    if (landing == QLatin1String("approaches")) {
        vehicle->homeLandApproaches()->setCenterCoordinate(landingPoint);
        vehicle->homeLandApproaches()->setDescendHeight(descendHeight);
    } else {
        // No land approaches to speak of: their point is nowhere near.
        vehicle->homeLandApproaches()->setCenterCoordinate(QGeoCoordinate());
        if (landing.startsWith(QLatin1String("mission"))) {
            const MAV_CMD command = landing.endsWith(QLatin1String("land")) ? MAV_CMD_NAV_LAND : MAV_CMD_NAV_WAYPOINT;
            // The altitude is 500 + 30 = 530 m, the same height the approaches use, so a row's
            // height below means the same in both cases.
            MissionItem record(3, command, MAV_FRAME_GLOBAL, 0, 0, 0, qQNaN(), landingPoint.latitude(), landingPoint.longitude(),
                               landingPoint.altitude() + descendHeight, true, false);
            // The item knows its command (a landing or not) from the command tree.
            commands = std::make_unique<MissionCommandTree>(&f.firmwarePluginManager);
            item = std::make_unique<SimpleMissionItem>(nullptr, true, record, nullptr);
            // Makes sure the row tests what it says: if the command were not recognised, the rows
            // expecting no drift would pass for the wrong reason.
            QCOMPARE(item->isLandCommand(), command == MAV_CMD_NAV_LAND);
            vehicle->missionManager()->setCurrentMissionItem(item.get());
        }
    }

    vehicle->setEventsMetadata(1, metadata, QString());
    VehicleMessageHandler* handler = vehicle->messageHandler();
    // Connecting and loading may have listed messages already, so the failsafe is measured by the
    // increase.
    const int listedBefore = handler->messageCount();
    deliver(_event(1, 14605264, MAV_SEVERITY_CRITICAL));
    // One message more, whichever it is: the drift warning takes the place of the failsafe text
    // and is not added to it.
    QCOMPARE(handler->messageCount(), listedBefore + 1);
    QString listed;
    // Joins all texts, so that the checks below do not depend on where in the list the new message
    // stands.
    for (int i = 0; i < handler->messageCount(); i++) {
        listed += qobject_cast<VehicleMessage*>(handler->messages()->get(i))->text() + QLatin1Char('\n');
    }
    if (drift) {
        QVERIFY2(listed.contains(QStringLiteral("Vehicle may drift with wind. Be prepared to nudge with sticks!")), qPrintable(listed));
        QVERIFY2(!listed.contains(QStringLiteral("Failsafe activated")), qPrintable(listed));
    } else {
        QVERIFY2(listed.contains(QStringLiteral("Failsafe activated")), qPrintable(listed));
        QVERIFY2(!listed.contains(QStringLiteral("drift with wind")), qPrintable(listed));
    }
    // The item is destroyed at the end of this method, before the fixture and its vehicle, so the
    // mission manager must let go of it first.
    vehicle->missionManager()->setCurrentMissionItem(nullptr);
}

QTEST_GUILESS_MAIN(VehicleEventsTest)
#include "tst_VehicleEvents.moc"
