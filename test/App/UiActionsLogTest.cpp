// The arming record the station sends to the vehicle: built from the build's QML
// interface's inputs, sent ten times as a STATUSTEXT on the active vehicle's link,
// against a fake vehicle on UDP loopback; no other peer on the link gets it.

#include "CustomQuickInterface.h"
#include "SameIdTestSupport.h"
#include "VehicleTestSupport.h"

namespace {

// These tests check the arming record from both ends: the bytes the static builder makes, and the
// STATUSTEXT messages a fake vehicle receives once it reports itself armed. A typical test sets up
// the interface with a short send interval and calls init with the fixture's manager, then
// connects the fake, arms it and reads its received messages through the helpers here. Every count
// is taken afresh from everything the fake has received, so later checks in a test include the
// earlier messages. A log handler installed once for the whole run lets the first sending test
// search what was logged.
struct Sent {
    uint8_t sysid;
    uint8_t compid;
    mavlink_statustext_t statustext;
};

QList<Sent> statustexts(const FakeVehicle& fake)
{
    QList<Sent> result;
    for (const mavlink_message_t& message : fake.receivedMessages()) {
        if (message.msgid == MAVLINK_MSG_ID_STATUSTEXT) {
            Sent sent{ message.sysid, message.compid, {} };
            mavlink_msg_statustext_decode(&message, &sent.statustext);
            result << sent;
        }
    }
    return result;
}

// Takes the whole 50-byte field instead of stopping at the first NUL, so a comparison covers the
// padding as well as a text that has no terminator.
QByteArray textField(const mavlink_statustext_t& statustext)
{
    return QByteArray(statustext.text, sizeof(statustext.text));
}

// Builds the field expected on the wire: a 16-byte record gets 34 NUL bytes, while one of 50 bytes
// or more is cut to 50 and gets none.
QByteArray padded(const QByteArray& record)
{
    QByteArray field = record.left(MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN);
    field.append(QByteArray(MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN - field.size(), '\0'));
    return field;
}

QStringList loggedLines;
QtMessageHandler previousHandler = nullptr;

void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    loggedLines << message;
    // Still null for a message logged between installing the handler and storing the one it
    // replaced.
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

} // namespace

class UiActionsLogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void record_data();
    void record();
    void armingSendsTenMessages();
    void longRecordIsCut();
    void destroyingTheInterfaceEndsTheSends();
    void onlyTheVehicleGetsTheRecord_data();
    void onlyTheVehicleGetsTheRecord();

private:
    struct Station {
        VehicleFixture fixture;
        FakeVehicle fake{ 41, 1 };
        // Not owned: it points to the vehicle found by the fixture, and stays null until connect()
        // has run.
        Vehicle* vehicle = nullptr;
    };
    // stationPort: the station link's own port (0: a free one).
    bool connect(Station& station, quint16 stationPort = 0);
};

void UiActionsLogTest::initTestCase()
{
    previousHandler = qInstallMessageHandler(recordingHandler);
    QLoggingCategory::setFilterRules(QStringLiteral("CustomLog.debug=true"));
}

void UiActionsLogTest::record_data()
{
    QTest::addColumn<QString>("pilot");
    QTest::addColumn<bool>("testFlight");
    QTest::addColumn<bool>("checklist");
    QTest::addColumn<QStringList>("batteries");
    QTest::addColumn<QByteArray>("expected");

    // The bytes add up as 6 + 3 + 4 + 3. Lines are separated by a newline and the last one has
    // none.
    QTest::newRow("minimal, 16 bytes") << QString() << false << true << QStringList() << QByteArray("#0v:1\np:\nt:0\nc:p");
    QTest::newRow("checklist not passed") << QString() << false << false << QStringList()
                                          << QByteArray("#0v:1\np:\nt:0\nc:f");
    // Each battery adds its own "b:" line in list order; B2 before B1 would expose any sorting.
    QTest::newRow("test flight, pilot, two batteries in scan order")
        << QStringLiteral("pilot-9") << true << true << QStringList({ "B2", "B1" })
        << QByteArray("#0v:1\np:pilot-9\nt:1\nc:p\nb:B2\nb:B1");
    // The o-umlaut must become the single byte F6, where UTF-8 would give two bytes.
    QTest::newRow("Latin-1 pilot") << QStringLiteral("J\u00f6rg") << false << true << QStringList()
                                   << QByteArray("#0v:1\np:J\xf6rg\nt:0\nc:p");
}

void UiActionsLogTest::record()
{
    QFETCH(QString, pilot);
    QFETCH(bool, testFlight);
    QFETCH(bool, checklist);
    QFETCH(QStringList, batteries);
    QFETCH(QByteArray, expected);
    QCOMPARE(CustomQuickInterface::uiActionsLogRecord(pilot, testFlight, checklist, batteries), expected);
}

bool UiActionsLogTest::connect(Station& station, quint16 stationPort)
{
    // Set before the heartbeats start, so that the first one already carries this type.
    station.fake.setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    if (!station.fixture.connectVehicle(station.fake, QStringLiteral("fake"), false, QString(), stationPort)) {
        return false;
    }
    station.fake.startHeartbeats(50);
    station.vehicle = station.fixture.waitForVehicle(41, 15000);
    WAIT_UNTIL(station.fixture.manager.activeVehicle() == station.vehicle, 15000);
    // If no vehicle was found, null would equal a null active vehicle, so the pointer itself is
    // checked too.
    return station.vehicle && station.fixture.manager.activeVehicle() == station.vehicle;
}

void UiActionsLogTest::armingSendsTenMessages()
{
    Station station;
    // Declared after the station, so it is destroyed first, while the manager passed to init()
    // still exists.
    CustomQuickInterface quick(nullptr, nullptr);
    quick.setUiActionsLogIntervalMs(60);
    quick.setPilotIdSource([]() { return QStringLiteral("cloud-user-4711"); });
    quick.init(&station.fixture.manager);
    QVERIFY(connect(station));
    QVERIFY(quick.addBatteryScan(QStringLiteral("BAT-A")));
    QSignalSpy pilot(&quick, &CustomQuickInterface::pilotIDChanged);
    // Cleared only after connecting, so the log checks below cover the lines from here on.
    loggedLines.clear();

    // Nothing while disarmed.
    QTest::qWait(200);
    QVERIFY(statustexts(station.fake).isEmpty());

    station.fake.setArmed(true);
    QTRY_COMPARE_WITH_TIMEOUT(statustexts(station.fake).size(), 10, 15000);
    // The wait above ends as soon as the tenth message is in. Five more intervals of 60 ms give an
    // eleventh the time to show up.
    QTest::qWait(300);
    const QList<Sent> sent = statustexts(station.fake);
    QCOMPARE(sent.size(), 10);
    // The checklist state is read from the vehicle, so the expected record doesn't assume either
    // value.
    const QByteArray expected = CustomQuickInterface::uiActionsLogRecord(
        QStringLiteral("cloud-user-4711"), false, station.vehicle->checkListReady(), { QStringLiteral("BAT-A") });
    for (const Sent& message : sent) {
        QCOMPARE(int(message.sysid), station.fixture.protocol.getSystemId());
        QCOMPARE(int(message.compid), int(MAV_COMP_ID_MISSIONPLANNER));
        QCOMPARE(int(message.statustext.severity), int(MAV_SEVERITY_NOTICE));
        // An id of 0 marks a STATUSTEXT that is not split into chunks: the record has to fit in
        // one message.
        QCOMPARE(int(message.statustext.id), 0);
        QCOMPARE(int(message.statustext.chunk_seq), 0);
        QCOMPARE(textField(message.statustext), padded(expected));
    }
    QCOMPARE(quick.pilotID(), QStringLiteral("cloud-user-4711"));
    QCOMPARE(pilot.size(), 10);
    // The record is logged, the user id is not.
    QVERIFY(loggedLines.filter(QStringLiteral("Log Message Sent:")).size() >= 10);
    QVERIFY(loggedLines.filter(QStringLiteral("cloud-user-4711")).isEmpty());

    // A disarm sends nothing.
    station.fake.setArmed(false);
    // The station must have seen the disarm before the quiet period starts, or the wait could pass
    // without testing anything.
    QTRY_VERIFY_WITH_TIMEOUT(!station.vehicle->armed(), 15000);
    QTest::qWait(300);
    QCOMPARE(statustexts(station.fake).size(), 10);
}

void UiActionsLogTest::longRecordIsCut()
{
    Station station;
    CustomQuickInterface quick(nullptr, nullptr);
    quick.setUiActionsLogIntervalMs(20);
    quick.init(&station.fixture.manager);
    QVERIFY(connect(station));
    for (const char* battery : { "BATTERY-0000000001", "BATTERY-0000000002", "BATTERY-0000000003", "BATTERY-0000000004" }) {
        QVERIFY(quick.addBatteryScan(QString::fromLatin1(battery)));
    }
    // Without a pilot the record is 16 bytes plus 21 for each battery (3 for the newline and "b:",
    // 18 for the name), so 100 in all. The cut at 50 falls inside the second battery, after
    // "BATTERY-00".
    const QByteArray record =
        CustomQuickInterface::uiActionsLogRecord(QString(), false, station.vehicle->checkListReady(), quick.batteries());
    QVERIFY(record.size() > 50);

    station.fake.setArmed(true);
    QTRY_COMPARE_WITH_TIMEOUT(statustexts(station.fake).size(), 10, 15000);
    // The first 50 bytes, with no terminator.
    QCOMPARE(textField(statustexts(station.fake).first().statustext), record.left(50));
}

void UiActionsLogTest::destroyingTheInterfaceEndsTheSends()
{
    Station station;
    // Held by pointer so that it can be destroyed in the middle of the series while the station
    // and its link live on.
    auto quick = std::make_unique<CustomQuickInterface>(nullptr, nullptr);
    quick->setUiActionsLogIntervalMs(100);
    quick->init(&station.fixture.manager);
    QVERIFY(connect(station));
    station.fake.setArmed(true);
    QTRY_VERIFY_WITH_TIMEOUT(statustexts(station.fake).size() >= 2, 15000);
    quick.reset();
    const int sentBefore = statustexts(station.fake).size();
    QTest::qWait(500);
    // One extra message is allowed, as it may have been on its way when the count was taken.
    QVERIFY(statustexts(station.fake).size() <= sentBefore + 1);
    // Shows that the series was really cut short; had all ten gone out before the reset, the check
    // above would pass as well.
    QVERIFY(statustexts(station.fake).size() < 10);
}

void UiActionsLogTest::onlyTheVehicleGetsTheRecord_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("component");
    QTest::addColumn<int>("type");
    // Both ids equal those of the fake vehicle, so only the sender's address can tell the two
    // apart.
    QTest::newRow("another aircraft with the vehicle's id") << 41 << int(MAV_COMP_ID_AUTOPILOT1) << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("another vehicle") << 42 << int(MAV_COMP_ID_AUTOPILOT1) << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("another ground station") << 200 << int(MAV_COMP_ID_MISSIONPLANNER) << int(MAV_TYPE_GCS);
}

// Another peer sends to the vehicle's UDP port and records what it gets: the station's
// heartbeats reach it, the arming record meant for the vehicle (a STATUSTEXT, which names
// no target) does not.
void UiActionsLogTest::onlyTheVehicleGetsTheRecord()
{
    QFETCH(int, system);
    QFETCH(int, component);
    QFETCH(int, type);

    Station station;
    CustomQuickInterface quick(nullptr, nullptr);
    quick.setUiActionsLogIntervalMs(40);
    quick.init(&station.fixture.manager);
    // The port is chosen beforehand because the peer has to send to the same one.
    const quint16 stationPort = same_id_test::freePort();
    QVERIFY(stationPort);
    QVERIFY(connect(station, stationPort));

    FakeVehicle peer(system, component);
    peer.setVehicleType(static_cast<MAV_TYPE>(type), type == MAV_TYPE_GCS ? MAV_AUTOPILOT_INVALID : MAV_AUTOPILOT_PX4);
    QVERIFY(peer.addUdpTransport(stationPort) >= 0);
    peer.startHeartbeats(100);
    // Only system 42 is waited for as a new vehicle. For 41, the vehicle already connected would
    // satisfy the wait at once.
    if (system == 42) {
        QVERIFY(station.fixture.waitForVehicle(42, 10000));
    }
    // The station sends to the peer: its heartbeats get there.
    QTRY_VERIFY_WITH_TIMEOUT(same_id_test::stationHeartbeats(peer) > 0, 5000);

    station.fake.setArmed(true);
    QTRY_COMPARE_WITH_TIMEOUT(statustexts(station.fake).size(), 10, 15000);
    const int heartbeats = same_id_test::stationHeartbeats(peer);
    // Two more heartbeats after the tenth record show that the peer is still being sent to, so its
    // empty STATUSTEXT list is not due to a dead path.
    QTRY_VERIFY_WITH_TIMEOUT(same_id_test::stationHeartbeats(peer) >= heartbeats + 2, 5000);
    QCOMPARE(statustexts(peer).size(), 0);
    // The second aircraft must not have taken over as the active vehicle, which would change whom
    // the record is meant for.
    QCOMPARE(station.fixture.manager.activeVehicle(), station.vehicle);
}

QTEST_MAIN(UiActionsLogTest)
#include "UiActionsLogTest.moc"
