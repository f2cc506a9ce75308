/*
 * Feeds STATUSTEXT messages into a vehicle and compares what its message handler lists, counts,
 * speaks and pops up. init() brings up a station with vehicle 7, _send() emits the protocol's
 * messageReceived signal as if a text had come in on the station's link, and _listed() reads the
 * model back in order of arrival. Texts are held back until events metadata has been set, so cases
 * that look at the list at once first call setEventsMetadata() with empty paths, directly or
 * through _listAtOnce(). The last case leaves that station aside and runs two FakeVehicle senders
 * over real UDP sockets.
 */
#include "VehicleTestSupport.h"

#include "SameIdTestSupport.h"

// The vehicle's status texts: chunked STATUSTEXT assembly (missing and late chunks, the
// end of a text at its last possible chunk or when chunk_seq starts again, each open
// text's own time-out), what is listed, spoken, counted as unread and popped up, the
// list's bound, pre-arm repeats, the critical message, rich-text escaping, the texts
// that wait for events metadata, and texts of another sender on the vehicle's port.
class VehicleMessageHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // QTest runs init() and cleanup() around each data row too, so each row starts with a new
    // vehicle and an empty list.
    void cleanup();
    void chunks_data();
    void chunks();
    void chunkedTextEnds_data();
    void chunkedTextEnds();
    void openTextEndsWhileAnotherComponentSends();
    void openTextEndsAfterAnotherComponentsShortText();
    void messageListKeepsTheNewest();
    void listedSpokenUnread_data();
    void listedSpokenUnread();
    void prearmRepeats();
    void criticalMessage();
    void clearAndReset();
    void textsWaitForMetadata();
    void waitingTextsBoundedAndReleased();
    void prearmTextsBounded();
    void textsOnlyFromTheVehicleSender_data();
    void textsOnlyFromTheVehicleSender();

private:
    // The cases fill this by position, as in { 1, 7, 0, text, severity }, so a change in the order
    // of the fields changes their meaning without a compile error wherever the types still fit.
    struct Text {
        int     compId;
        // An id of 0 marks a text that is complete in one message; with any other id, the chunks
        // of one component that share it belong together.
        int     id;
        int     seq;
        QString text;
        int     severity;
    };
    void _send(const Text& t);
    void _listAtOnce();
    QStringList _listed() const;     // oldest first
    static QString _chars(char c, int n) { return QString(n, QLatin1Char(c)); }

    SinkVehicle _station;
    // The station lets a vehicle without heartbeats go after a while: a case that waits
    // in vain outlives it.
    QPointer<Vehicle> _vehicle;
};
// The data tables have QList<int> columns, and the type of a test column has to be known to the
// meta type system.
Q_DECLARE_METATYPE(QList<int>)

void VehicleMessageHandlerTest::init()
{
    // _send() packs its texts with system id 7, so the station's vehicle must have that id for the
    // texts to count as its own.
    QVERIFY(_station.start(QStringLiteral("sink"), 7));
    _vehicle = _station.vehicle;
}

void VehicleMessageHandlerTest::cleanup()
{
    _vehicle = nullptr;
    _station.stop();
}

// No socket is involved: the signal is emitted directly, and most cases compare the result right
// after the call without running the event loop.
void VehicleMessageHandlerTest::_send(const Text& t)
{
    mavlink_message_t m;
    const QByteArray bytes = t.text.toUtf8();
    // The message field is 50 bytes and has no terminator when it is full. The zeros end a shorter
    // text, and a longer one is cut at 50 bytes of UTF-8, which is fewer than 50 characters when
    // some need several bytes.
    char text[50] = {};
    memcpy(text, bytes.constData(), qMin(bytes.size(), 50));
    mavlink_msg_statustext_pack_chan(7, static_cast<uint8_t>(t.compId), MAVLINK_COMM_0, &m, static_cast<uint8_t>(t.severity), text,
                                     static_cast<uint16_t>(t.id), static_cast<uint8_t>(t.seq));
    emit _station.fixture->protocol.messageReceived(_station.link, m);
}

QStringList VehicleMessageHandlerTest::_listed() const
{
    QStringList list;
    // During a wait the vehicle may be deleted, which clears the QPointer. The comparison then
    // fails with this readable entry instead of reading through a null pointer.
    if (!_vehicle) {
        return { QStringLiteral("(the vehicle is gone)") };
    }
    QmlObjectListModel* messages = _vehicle->messageHandler()->messages();
    // The model holds the newest message at index 0, so it is walked from its end to get the order
    // of arrival.
    for (int i = messages->count() - 1; i >= 0; i--) {
        list << qobject_cast<VehicleMessage*>(messages->get(i))->text();
    }
    return list;
}

void VehicleMessageHandlerTest::chunks_data()
{
    // A flat list with three numbers for each text: in the row with two chunks, texts[1] goes with
    // fields[3] to fields[5], that is component 1, id 7, chunk 1.
    QTest::addColumn<QList<int>>("fields");       // compId, id, seq per text
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("waitMsecs");
    QTest::addColumn<QStringList>("listed");
    const QString a = _chars('a', 50);
    const QString b = _chars('b', 50);
    // All 50 characters are used, as in a chunk that others follow, but id 0 means that nothing
    // follows and the text is listed without waiting.
    QTest::newRow("id 0, 50 characters, at once")     << QList<int>{ 1, 0, 0 } << QStringList{ a } << 0 << QStringList{ a };
    QTest::newRow("two chunks")                       << QList<int>{ 1, 7, 0, 1, 7, 1 } << QStringList{ a, "tail of twenty chars" } << 0
                                                      << QStringList{ a + "tail of twenty chars" };
    // After chunk 0 comes chunk 2. The gap is shown as " ... " between the parts, and "end", being
    // shorter than 50 characters, closes the text at once.
    QTest::newRow("middle chunk lost")                << QList<int>{ 1, 7, 0, 1, 7, 2 } << QStringList{ a, "end" } << 0
                                                      << QStringList{ a + " ... " + "end" };
    // A full chunk with a non-zero id leaves the text open. The wait of 1200 ms is a little longer
    // than the second after which an open text is closed, and the mark at its end shows that
    // something is missing.
    QTest::newRow("last chunk never comes")           << QList<int>{ 1, 7, 0 } << QStringList{ a } << 1200 << QStringList{ a + " ... " };
    // A text with another id from the same component closes the open one first, so the unfinished
    // text is listed before "short".
    QTest::newRow("new text ends the open one")       << QList<int>{ 1, 7, 0, 1, 0, 0 } << QStringList{ a, "short" } << 0
                                                      << QStringList{ a + " ... ", "short" };
    // The two components' chunks are interleaved and must not mix. Component 2 gets its short last
    // chunk "B" first, so its text is listed first although component 1 began earlier.
    QTest::newRow("two components at once")           << QList<int>{ 1, 7, 0, 2, 9, 0, 2, 9, 1, 1, 7, 1 } << QStringList{ a, b, "B", "A" } << 0
                                                      << QStringList{ b + "B", a + "A" };
    // Chunks 0 to 2 were never seen, yet no mark is put in front of the text. Its 10 characters do
    // not fill a chunk, so it also ends at once.
    QTest::newRow("first chunk not numbered 0")       << QList<int>{ 1, 4, 3 } << QStringList{ "late start" } << 0 << QStringList{ "late start" };
}

void VehicleMessageHandlerTest::chunks()
{
    QFETCH(QList<int>, fields);
    QFETCH(QStringList, texts);
    QFETCH(int, waitMsecs);
    QFETCH(QStringList, listed);
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
    QSignalSpy received(_vehicle, &Vehicle::textMessageReceived);
    for (int i = 0; i < texts.count(); i++) {
        _send({ fields[3 * i], fields[3 * i + 1], fields[3 * i + 2], texts[i], MAV_SEVERITY_INFO });
    }
    // Rows with a wait first check that nothing is listed yet, otherwise a text shown too early
    // would go unnoticed. qWait() runs the event loop, which the time-out needs.
    if (waitMsecs) {
        QCOMPARE(_listed(), QStringList());
        QTest::qWait(waitMsecs);
    }
    QCOMPARE(_listed(), listed);
    // textMessageReceived comes once for an assembled text, not once for each chunk: the row with
    // two chunks expects one signal.
    QCOMPARE(received.count(), listed.count());
}

// The empty paths make the metadata load fail with a warning, but from then on the handler lists
// texts as they come. The warning has to be announced before the call, and QTest fails the case if
// it does not appear.
void VehicleMessageHandlerTest::_listAtOnce()
{
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
}

void VehicleMessageHandlerTest::chunkedTextEnds_data()
{
    QTest::addColumn<QList<int>>("seqs");           // chunk_seq of each chunk of component 1, id 7
    QTest::addColumn<QStringList>("texts");
    // What is listed right after the last chunk was sent, before the event loop runs; the next
    // column adds the texts that only the time-out closes.
    QTest::addColumn<QStringList>("listedAtOnce");
    QTest::addColumn<QStringList>("listedAfterTimeout");
    const QString a = _chars('a', 50);
    const QString b = _chars('b', 50);
    const QString full = _chars('a', 50 * 256);     // the longest text: 256 chunks of 50
    QList<int> allSeqs;
    QStringList allA;
    for (int seq = 0; seq < 256; seq++) {
        allSeqs << seq;
        allA << a;
    }
    // Chunk 255 is as full as the others, so its length does not end the text. Its number does,
    // since chunk_seq is a byte and cannot go higher, and no " ... " is added.
    QTest::newRow("256 chunks: ends with its last possible chunk")
        << allSeqs << allA << QStringList{ full } << QStringList{ full };
    // Chunk 0 after chunk 1 cannot continue the open text, which is closed with the mark. "again"
    // starts a new one and, being short, ends it in the same step, so both are listed at once.
    QTest::newRow("chunk_seq goes back: a new text")
        << QList<int>{ 0, 1, 0 } << QStringList{ a, b, "again" }
        << QStringList{ a + b + " ... ", "again" } << QStringList{ a + b + " ... ", "again" };
    // The repeated chunk 1 starts a new text with b. As b fills its chunk, that text stays open
    // and is listed only after the time-out, with the mark at its end but none in front.
    QTest::newRow("the same chunk_seq again: a new text")
        << QList<int>{ 0, 1, 1 } << QStringList{ a, a, b }
        << QStringList{ a + a + " ... " } << QStringList{ a + a + " ... ", b + " ... " };
    // The full text was already closed by chunk 255, so chunk 0 has nothing to cut short and no
    // mark appears. The new text is b followed by "end".
    QTest::newRow("chunk_seq wraps from 255 to 0: a new text")
        << allSeqs + QList<int>{ 0, 1 } << allA + QStringList{ b, "end" }
        << QStringList{ full, b + "end" } << QStringList{ full, b + "end" };
    // 600 chunks of one id as a flood sends them, chunk_seq running round.
    QList<int> floodSeqs;
    // The 600 chunks split as 256 + 256 + 88. The first two texts end at chunk 255 and are listed
    // at once; the last 88 chunks, 4400 characters, stay open until the time-out.
    QStringList floodTexts;
    for (int i = 0; i < 600; i++) {
        floodSeqs << i % 256;
        floodTexts << a;
    }
    QTest::newRow("a run of 600 chunks: texts of 256 at most")
        << floodSeqs << floodTexts << QStringList{ full, full }
        << QStringList{ full, full, _chars('a', 50 * 88) + " ... " };
}

void VehicleMessageHandlerTest::chunkedTextEnds()
{
    QFETCH(QList<int>, seqs);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, listedAtOnce);
    QFETCH(QStringList, listedAfterTimeout);
    _listAtOnce();
    // Component and id are the same for all chunks, which leaves chunk_seq and the length of a
    // chunk to decide where a text ends.
    for (int i = 0; i < seqs.count(); i++) {
        _send({ 1, 7, seqs[i], texts[i], MAV_SEVERITY_INFO });
    }
    QCOMPARE(_listed(), listedAtOnce);
    // In rows where no text is left open the two lists are equal, and this passes at its first
    // look without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(_listed(), listedAfterTimeout, 5000);
}

// Component 2's text whose last chunk never comes ends a second after its own last
// chunk, while component 1 goes on sending a long text, chunk after chunk, which stays
// open meanwhile.
void VehicleMessageHandlerTest::openTextEndsWhileAnotherComponentSends()
{
    _listAtOnce();
    const QString a = _chars('a', 50);
    const QString b = _chars('b', 50);
    // b fills its chunk, so component 2's text stays open and its time-out starts here.
    _send({ 2, 9, 0, b, MAV_SEVERITY_INFO });
    int sent = 0;
    QTimer other;
    // Chunks every 100 ms keep component 1's text from timing out. If both components shared one
    // timer that each chunk restarts, component 2's text would stay open as long as these keep
    // coming.
    connect(&other, &QTimer::timeout, this, [&]() { _send({ 1, 7, sent++, a, MAV_SEVERITY_INFO }); });
    other.start(100);
    QTRY_COMPARE_WITH_TIMEOUT(_listed(), QStringList{ b + " ... " }, 5000);
    // With fewer than 256 chunks sent, component 1's text has not reached its last possible chunk,
    // so it cannot have ended by its number. At ten chunks a second, even the full 5 s give only
    // about 50.
    QVERIFY2(sent < 256, qPrintable(QString::number(sent)));
    // From here on sent no longer changes, and component 1's text can time out as well. Its length
    // is checked against that count: 12 chunks would give 600 characters and the mark.
    other.stop();
    QTRY_COMPARE_WITH_TIMEOUT(_listed().count(), 2, 5000);
    QCOMPARE(_listed().last(), _chars('a', 50 * sent) + " ... ");
}

// Component 2's open text still ends on its own time-out when component 1 sends a whole
// text meanwhile.
void VehicleMessageHandlerTest::openTextEndsAfterAnotherComponentsShortText()
{
    _listAtOnce();
    const QString b = _chars('b', 50);
    _send({ 2, 9, 0, b, MAV_SEVERITY_INFO });
    // A whole text from component 1 passes through the handler while component 2's is open. It
    // must neither close that text early nor stop its time-out.
    _send({ 1, 0, 0, QStringLiteral("Takeoff detected"), MAV_SEVERITY_INFO });
    QCOMPARE(_listed(), QStringList{ "Takeoff detected" });
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QTRY_COMPARE_WITH_TIMEOUT(_listed(), (QStringList{ "Takeoff detected", b + " ... " }), 5000);
}

// The list keeps the newest messages; those it lets go are deleted.
void VehicleMessageHandlerTest::messageListKeepsTheNewest()
{
    _listAtOnce();
    VehicleMessageHandler* handler = _vehicle->messageHandler();
    // With 30 texts more than the bound, "text 0" to "text 29" are dropped and "text 30" is the
    // oldest one left.
    const int sent = VehicleMessageHandler::kMaxMessages + 30;
    QPointer<QObject> first;
    for (int i = 0; i < sent; i++) {
        _send({ 1, 0, 0, QStringLiteral("text %1").arg(i), i % 2 ? MAV_SEVERITY_WARNING : MAV_SEVERITY_INFO });
        // Only now is the first message certain to be at index 0; each later one is put in front
        // of it. The QPointer turns null once the object is deleted.
        if (i == 0) {
            first = handler->messages()->get(0);
        }
    }
    QCOMPARE(handler->messageCount(), VehicleMessageHandler::kMaxMessages);
    const QStringList listed = _listed();
    QCOMPARE(listed.first(), QStringLiteral("text 30"));
    QCOMPARE(listed.last(), QStringLiteral("text %1").arg(sent - 1));
    QVERIFY(handler->messageTypeWarning());
    // Polls with the event loop running, so that a deletion which is put off until then counts
    // too.
    QTRY_VERIFY(first.isNull());
}

void VehicleMessageHandlerTest::listedSpokenUnread_data()
{
    // MAVLink severities as plain numbers, where a lower number is more urgent.
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("listed");        // as the list shows it (rich text)
    QTest::addColumn<bool>("spoken");
    QTest::addColumn<int>("unread");
    QTest::addColumn<int>("popupType");         // -1: no pop-up
    QTest::addColumn<int>("messageType");
    QTest::newRow("info")                   << 6 << "Takeoff detected" << "Takeoff detected" << false << 0 << -1 << int(VehicleMessage::MessageNormal);
    // A leading # makes an info text spoken, which it otherwise is not. The sign itself is neither
    // listed nor spoken.
    QTest::newRow("info with #")            << 6 << "#Landing" << "Landing" << true << 0 << -1 << int(VehicleMessage::MessageNormal);
    QTest::newRow("warning")                << 4 << "Low battery" << "Low battery" << true << 1 << int(VehicleMessage::MessageWarning) << int(VehicleMessage::MessageWarning);
    QTest::newRow("notice is a warning")    << 5 << "Notice" << "Notice" << true << 1 << int(VehicleMessage::MessageWarning) << int(VehicleMessage::MessageWarning);
    QTest::newRow("critical")               << 2 << "Motor failure" << "Motor failure" << true << 1 << int(VehicleMessage::MessageError) << int(VehicleMessage::MessageError);
    QTest::newRow("markup is escaped")      << 4 << "<a href=\"x\">go</a>" << "&lt;a href=&quot;x&quot;&gt;go&lt;/a&gt;" << true << 1
                                            << int(VehicleMessage::MessageWarning) << int(VehicleMessage::MessageWarning);
    // Even with an error's severity, a text that is not listed does not count as unread, pops
    // nothing up and leaves the message type at none.
    QTest::newRow("tab: spoken, not listed") << 3 << "Duplicate of an event\t" << "" << true << 0 << -1 << int(VehicleMessage::MessageNone);
}

void VehicleMessageHandlerTest::listedSpokenUnread()
{
    QFETCH(int, severity);
    QFETCH(QString, text);
    QFETCH(QString, listed);
    QFETCH(bool, spoken);
    QFETCH(int, unread);
    QFETCH(int, popupType);
    QFETCH(int, messageType);
    // A vehicle that is not PX4 keeps its texts ending in a tab up to the listing.
    if (text.endsWith(QLatin1Char('\t'))) {
        _station.stop();
        _station.fixture = std::make_unique<VehicleFixture>();
        // The socket is bound before the link is made, because the link needs its port; port 0
        // lets the system pick a free one.
        _station.sink = std::make_unique<QUdpSocket>();
        QVERIFY(_station.sink->bind(QHostAddress(QHostAddress::LocalHost), 0));
        _station.link = _station.fixture->addUdpLink(QStringLiteral("sink"), _station.sink->localPort());
        // The heartbeat is announced by hand with ArduPilot as the autopilot. The manager creates
        // vehicle 7 during the call, so it can be looked up in the next line without waiting.
        emit _station.fixture->protocol.vehicleHeartbeatInfo(_station.link, 7, 1, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
        _vehicle = _station.fixture->manager.getVehicleById(7);
        QVERIFY(_vehicle);
    }
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
    RecordingVehicleHost& host = _station.fixture->host;
    // Drops what was recorded while the vehicle connected, so that the checks below see only what
    // this text causes.
    host.spoken.clear();
    host.messages.clear();
    _send({ 1, 0, 0, text, severity });
    QCOMPARE(_listed(), listed.isEmpty() ? QStringList() : QStringList{ listed });
    QCOMPARE(host.spoken.contains(text.startsWith('#') ? text.mid(1) : text), spoken);
    QCOMPARE(_vehicle->messageHandler()->unreadMessageCount(), unread);
    QCOMPARE(host.messages.count(), popupType < 0 ? 0 : 1);
    if (popupType >= 0) {
        QCOMPARE(host.messages.first().type, popupType);
    }
    // Rows that expect MessageNormal need all three of these to be false, since none of them
    // stands for that type.
    QCOMPARE(_vehicle->messageHandler()->messageTypeNone(), messageType == VehicleMessage::MessageNone);
    QCOMPARE(_vehicle->messageHandler()->messageTypeWarning(), messageType == VehicleMessage::MessageWarning);
    QCOMPARE(_vehicle->messageHandler()->messageTypeError(), messageType == VehicleMessage::MessageError);
}

// A pre-arm text that repeats at once is listed again but not spoken again, and the vehicle's
// pre-arm error does not change a second time.
void VehicleMessageHandlerTest::prearmRepeats()
{
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
    QSignalSpy prearm(_vehicle, &Vehicle::prearmErrorChanged);
    RecordingVehicleHost& host = _station.fixture->host;
    host.spoken.clear();
    const QString text = QStringLiteral("PreArm: Compass not calibrated");
    _send({ 1, 0, 0, text, MAV_SEVERITY_CRITICAL });
    _send({ 1, 0, 0, text, MAV_SEVERITY_CRITICAL });
    QCOMPARE(_listed(), (QStringList{ text, text }));
    QCOMPARE(host.spoken.count(text), 1);
    QCOMPARE(prearm.count(), 1);
    QCOMPARE(_vehicle->prearmError(), text);
}

void VehicleMessageHandlerTest::criticalMessage()
{
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
    QSignalSpy critical(_vehicle->messageHandler(), &VehicleMessageHandler::criticalMessageChanged);
    _send({ 1, 0, 0, QStringLiteral("Update Fail: image checksum"), MAV_SEVERITY_ERROR });
    // The part after the colon is taken over unchanged, which is why the leading space belongs to
    // the expected value.
    QCOMPARE(_vehicle->messageHandler()->criticalMessage(), QStringLiteral(" image checksum"));
    QCOMPARE(critical.count(), 1);
    // Both texts of this case go to the critical message instead of the list, although their
    // severity is that of an error.
    QCOMPARE(_listed(), QStringList());
    // Nothing is kept of a text that is not listed.
    _send({ 1, 0, 0, QStringLiteral("Write speed too slow. Use faster USB mass storage"), MAV_SEVERITY_ERROR });
    QCOMPARE(critical.count(), 2);
    QCOMPARE(_vehicle->messageHandler()->findChildren<VehicleMessage*>(), QList<VehicleMessage*>());
}

void VehicleMessageHandlerTest::clearAndReset()
{
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
    VehicleMessageHandler* handler = _vehicle->messageHandler();
    _send({ 1, 0, 0, QStringLiteral("one"), MAV_SEVERITY_WARNING });
    _send({ 1, 0, 0, QStringLiteral("two"), MAV_SEVERITY_WARNING });
    QCOMPARE(handler->unreadMessageCount(), 2);
    // Resetting marks the messages as read: the count of unread ones and the type go back to none,
    // while both warnings stay in the list. clearMessages() further down is what empties it.
    handler->resetMessages();
    QCOMPARE(handler->unreadMessageCount(), 0);
    QCOMPARE(handler->messageCount(), 2);
    QVERIFY(handler->messageTypeNone());
    // From here on new texts do not add to the unread count, so the warning "three" leaves it at
    // 0.
    handler->addNewMessagesAsUnread(false);
    _send({ 1, 0, 0, QStringLiteral("three"), MAV_SEVERITY_WARNING });
    QCOMPARE(handler->unreadMessageCount(), 0);
    handler->clearMessages();
    QCOMPARE(handler->messageCount(), 0);
}

void VehicleMessageHandlerTest::textsWaitForMetadata()
{
    QSignalSpy received(_vehicle, &Vehicle::textMessageReceived);
    // No metadata has been set in this case, so the texts are kept waiting.
    _send({ 1, 0, 0, QStringLiteral("first"), MAV_SEVERITY_WARNING });
    _send({ 1, 0, 0, QStringLiteral("second"), MAV_SEVERITY_INFO });
    QCOMPARE(received.count(), 2);          // listeners hear them at once
    QCOMPARE(_listed(), QStringList());     // the list waits
    QCOMPARE(_vehicle->messageHandler()->waitingTextCount(), 2);
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
    // The waiting texts are listed within the call that sets the metadata, in the order in which
    // they came.
    QCOMPARE(_listed(), (QStringList{ "first", "second" }));
}

void VehicleMessageHandlerTest::waitingTextsBoundedAndReleased()
{
    // With 20 texts above the bound, "text 0" to "text 19" are dropped and the first one listed
    // later is "text 20".
    const int sent = VehicleMessageHandler::kMaxWaitingTexts + 20;
    for (int i = 0; i < sent; i++) {
        _send({ 1, 0, 0, QStringLiteral("text %1").arg(i), MAV_SEVERITY_INFO });
    }
    QCOMPARE(_vehicle->messageHandler()->waitingTextCount(), VehicleMessageHandler::kMaxWaitingTexts);
    // The connect sequence ends without events metadata: the kept texts are shown, the
    // oldest ones were dropped, and later texts are listed at once.
    _vehicle->_initialConnectComplete();
    QStringList listed = _listed();
    QCOMPARE(listed.count(), VehicleMessageHandler::kMaxWaitingTexts);
    QCOMPARE(listed.first(), QStringLiteral("text %1").arg(sent - VehicleMessageHandler::kMaxWaitingTexts));
    QCOMPARE(listed.last(), QStringLiteral("text %1").arg(sent - 1));
    _send({ 1, 0, 0, QStringLiteral("after"), MAV_SEVERITY_INFO });
    QCOMPARE(_listed().last(), QStringLiteral("after"));
}

// A burst of distinct pre-arm texts: the table of their times stays within its bound,
// and the latest ones are still held back when they repeat.
void VehicleMessageHandlerTest::prearmTextsBounded()
{
    _listAtOnce();
    RecordingVehicleHost& host = _station.fixture->host;
    host.spoken.clear();
    const int sent = VehicleMessageHandler::kMaxPrearmTexts * 4;
    for (int i = 0; i < sent; i++) {
        _send({ 1, 0, 0, QStringLiteral("PreArm: check %1 failed").arg(i), MAV_SEVERITY_CRITICAL });
    }
    // Compared with <= because the table may hold fewer entries than its bound after old ones were
    // removed.
    QVERIFY2(_vehicle->messageHandler()->prearmTextCount() <= VehicleMessageHandler::kMaxPrearmTexts,
             qPrintable(QString::number(_vehicle->messageHandler()->prearmTextCount())));
    const QString latest = QStringLiteral("PreArm: check %1 failed").arg(sent - 1);
    _send({ 1, 0, 0, latest, MAV_SEVERITY_CRITICAL });
    // Sent twice, the latest text is spoken once and listed twice. Had its time been dropped from
    // the table, the repeat would be spoken as well.
    QCOMPARE(host.spoken.count(latest), 1);
    QCOMPARE(_listed().count(latest), 2);
}

void VehicleMessageHandlerTest::textsOnlyFromTheVehicleSender_data()
{
    QTest::addColumn<bool>("fromStranger");
    QTest::newRow("a sender on the port that never sent a heartbeat") << true;
    // The counterpart: the same text from the vehicle itself must be listed, popped up and spoken,
    // or its absence in the other row would prove nothing.
    QTest::newRow("the vehicle's own sender") << false;
}

// A text with the vehicle's system id from another sender on the vehicle's UDP port, one
// that sends no heartbeat, is not the vehicle's: not listed, not popped up, not spoken.
void VehicleMessageHandlerTest::textsOnlyFromTheVehicleSender()
{
    QFETCH(bool, fromStranger);
    // The station of init() is not used here. cleanup() calls stop() once more afterwards, so
    // stop() has to cope with a station that is already down.
    _station.stop();
    _vehicle = nullptr;

    VehicleFixture f;
    // The link's own port is chosen beforehand because the stranger has to be aimed at it.
    const quint16 port = same_id_test::freePort();
    QVERIFY(port);
    FakeVehicle real(1, 1);
    real.answerFilesMissing(VehicleFixture::kRegistryComponentId);
    const int transport = real.addUdpTransport(0);
    QVERIFY(transport >= 0);
    LinkInterface* link = f.addUdpLink(QStringLiteral("shared"), real.udpLocalPort(transport), false, port);
    QVERIFY(link);
    real.startHeartbeats(250);
    Vehicle* vehicle = f.waitForVehicle(1);
    QVERIFY(vehicle);
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    vehicle->setEventsMetadata(1, QString(), QString());

    // The system and component ids are the same as the real vehicle's and no heartbeats are
    // started, so the message itself does not tell the two senders apart.
    FakeVehicle stranger(1, 1);
    const int strangerTransport = stranger.addUdpTransport(port);
    QVERIFY(strangerTransport >= 0);
    const quint16 strangerPort = stranger.udpLocalPort(strangerTransport);
    // Shows that the stranger's text did reach the station. Without it, a lost datagram would look
    // like a text that was turned away.
    bool heard = false;
    connect(&f.protocol, &MAVLinkProtocol::messageReceived, this, [&](LinkInterface* l, mavlink_message_t m) {
        // The ids are equal, so only the source port identifies the stranger's text.
        if (l == link && m.msgid == MAVLINK_MSG_ID_STATUSTEXT && m.sysid == 1 && UDPLink::sourcePort(l->receiveSource()) == strangerPort) {
            heard = true;
        }
    });
    const auto sendText = [](FakeVehicle& from, const char* text) {
        char field[50] = {};
        // qstrncpy() always ends the text with a zero, so at most 49 characters fit; the longer of
        // the two texts has 25.
        qstrncpy(field, text, sizeof(field));
        mavlink_message_t m;
        mavlink_msg_statustext_pack_chan(1, 1, MAVLINK_COMM_0, &m, MAV_SEVERITY_CRITICAL, field, 0, 0);
        from.finalize(m);
        from.sendMessage(m);
    };
    const QString text = QStringLiteral("Motor 3 failure, land now");
    sendText(fromStranger ? stranger : real, "Motor 3 failure, land now");
    if (fromStranger) {
        QTRY_VERIFY_WITH_TIMEOUT(heard, 5000);
    }
    // Sent last as a marker: once this text is listed, the stranger's, heard before it, has had
    // its turn, and its absence is final.
    sendText(real, "Vehicle text after it");
    const auto listed = [vehicle]() {
        QStringList texts;
        QmlObjectListModel* messages = vehicle->messageHandler()->messages();
        for (int i = messages->count() - 1; i >= 0; i--) {
            texts << qobject_cast<VehicleMessage*>(messages->get(i))->text();
        }
        return texts;
    };
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(QStringLiteral("Vehicle text after it")), 5000);
    QCOMPARE(listed().contains(text), !fromStranger);
    bool shown = false;
    // The marker text is critical too and may have its own pop-up, so the messages are searched
    // for the text instead of being counted.
    for (const RecordingVehicleHost::Message& message : qAsConst(f.host.messages)) {
        shown = shown || message.text == text;
    }
    QCOMPARE(shown, !fromStranger);
    QCOMPARE(f.host.spoken.contains(text), !fromStranger);
    real.stopHeartbeats();
}

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(VehicleMessageHandlerTest)
#include "tst_VehicleMessageHandler.moc"
