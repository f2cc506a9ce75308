#include "VehicleTestSupport.h"

// The vehicle's status texts: chunked STATUSTEXT assembly (missing and late chunks),
// what is listed, spoken, counted as unread and popped up, pre-arm repeats, the critical
// message, rich-text escaping, and the texts that wait for events metadata.
class VehicleMessageHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chunks_data();
    void chunks();
    void listedSpokenUnread_data();
    void listedSpokenUnread();
    void prearmRepeats();
    void criticalMessage();
    void clearAndReset();
    void textsWaitForMetadata();
    void waitingTextsBoundedAndReleased();

private:
    struct Text {
        int     compId;
        int     id;
        int     seq;
        QString text;
        int     severity;
    };
    void _send(const Text& t);
    QStringList _listed() const;     // oldest first
    static QString _chars(char c, int n) { return QString(n, QLatin1Char(c)); }

    SinkVehicle _station;
    Vehicle*    _vehicle = nullptr;
};
Q_DECLARE_METATYPE(QList<int>)

void VehicleMessageHandlerTest::init()
{
    QVERIFY(_station.start(QStringLiteral("sink"), 7));
    _vehicle = _station.vehicle;
}

void VehicleMessageHandlerTest::cleanup()
{
    _vehicle = nullptr;
    _station.stop();
}

void VehicleMessageHandlerTest::_send(const Text& t)
{
    mavlink_message_t m;
    const QByteArray bytes = t.text.toUtf8();
    char text[50] = {};
    memcpy(text, bytes.constData(), qMin(bytes.size(), 50));
    mavlink_msg_statustext_pack_chan(7, static_cast<uint8_t>(t.compId), MAVLINK_COMM_0, &m, static_cast<uint8_t>(t.severity), text,
                                     static_cast<uint16_t>(t.id), static_cast<uint8_t>(t.seq));
    emit _station.fixture->protocol.messageReceived(_station.link, m);
}

QStringList VehicleMessageHandlerTest::_listed() const
{
    QStringList list;
    QmlObjectListModel* messages = _vehicle->messageHandler()->messages();
    for (int i = messages->count() - 1; i >= 0; i--) {
        list << qobject_cast<VehicleMessage*>(messages->get(i))->text();
    }
    return list;
}

void VehicleMessageHandlerTest::chunks_data()
{
    QTest::addColumn<QList<int>>("fields");       // compId, id, seq per text
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("waitMsecs");
    QTest::addColumn<QStringList>("listed");
    const QString a = _chars('a', 50);
    const QString b = _chars('b', 50);
    QTest::newRow("id 0, 50 characters, at once")     << QList<int>{ 1, 0, 0 } << QStringList{ a } << 0 << QStringList{ a };
    QTest::newRow("two chunks")                       << QList<int>{ 1, 7, 0, 1, 7, 1 } << QStringList{ a, "tail of twenty chars" } << 0
                                                      << QStringList{ a + "tail of twenty chars" };
    QTest::newRow("middle chunk lost")                << QList<int>{ 1, 7, 0, 1, 7, 2 } << QStringList{ a, "end" } << 0
                                                      << QStringList{ a + " ... " + "end" };
    QTest::newRow("last chunk never comes")           << QList<int>{ 1, 7, 0 } << QStringList{ a } << 1200 << QStringList{ a + " ... " };
    QTest::newRow("new text ends the open one")       << QList<int>{ 1, 7, 0, 1, 0, 0 } << QStringList{ a, "short" } << 0
                                                      << QStringList{ a + " ... ", "short" };
    QTest::newRow("two components at once")           << QList<int>{ 1, 7, 0, 2, 9, 0, 2, 9, 1, 1, 7, 1 } << QStringList{ a, b, "B", "A" } << 0
                                                      << QStringList{ b + "B", a + "A" };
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
    if (waitMsecs) {
        QCOMPARE(_listed(), QStringList());
        QTest::qWait(waitMsecs);
    }
    QCOMPARE(_listed(), listed);
    QCOMPARE(received.count(), listed.count());
}

void VehicleMessageHandlerTest::listedSpokenUnread_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("listed");        // as the list shows it (rich text)
    QTest::addColumn<bool>("spoken");
    QTest::addColumn<int>("unread");
    QTest::addColumn<int>("popupType");         // -1: no pop-up
    QTest::addColumn<int>("messageType");
    QTest::newRow("info")                   << 6 << "Takeoff detected" << "Takeoff detected" << false << 0 << -1 << int(VehicleMessage::MessageNormal);
    QTest::newRow("info with #")            << 6 << "#Landing" << "Landing" << true << 0 << -1 << int(VehicleMessage::MessageNormal);
    QTest::newRow("warning")                << 4 << "Low battery" << "Low battery" << true << 1 << int(VehicleMessage::MessageWarning) << int(VehicleMessage::MessageWarning);
    QTest::newRow("notice is a warning")    << 5 << "Notice" << "Notice" << true << 1 << int(VehicleMessage::MessageWarning) << int(VehicleMessage::MessageWarning);
    QTest::newRow("critical")               << 2 << "Motor failure" << "Motor failure" << true << 1 << int(VehicleMessage::MessageError) << int(VehicleMessage::MessageError);
    QTest::newRow("markup is escaped")      << 4 << "<a href=\"x\">go</a>" << "&lt;a href=&quot;x&quot;&gt;go&lt;/a&gt;" << true << 1
                                            << int(VehicleMessage::MessageWarning) << int(VehicleMessage::MessageWarning);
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
        _station.sink = std::make_unique<QUdpSocket>();
        QVERIFY(_station.sink->bind(QHostAddress(QHostAddress::LocalHost), 0));
        _station.link = _station.fixture->addUdpLink(QStringLiteral("sink"), _station.sink->localPort());
        emit _station.fixture->protocol.vehicleHeartbeatInfo(_station.link, 7, 1, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
        _vehicle = _station.fixture->manager.getVehicleById(7);
        QVERIFY(_vehicle);
    }
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
    RecordingVehicleHost& host = _station.fixture->host;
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
    QCOMPARE(_vehicle->messageHandler()->messageTypeNone(), messageType == VehicleMessage::MessageNone);
    QCOMPARE(_vehicle->messageHandler()->messageTypeWarning(), messageType == VehicleMessage::MessageWarning);
    QCOMPARE(_vehicle->messageHandler()->messageTypeError(), messageType == VehicleMessage::MessageError);
}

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
    QCOMPARE(_vehicle->messageHandler()->criticalMessage(), QStringLiteral(" image checksum"));
    QCOMPARE(critical.count(), 1);
    QCOMPARE(_listed(), QStringList());
}

void VehicleMessageHandlerTest::clearAndReset()
{
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
    VehicleMessageHandler* handler = _vehicle->messageHandler();
    _send({ 1, 0, 0, QStringLiteral("one"), MAV_SEVERITY_WARNING });
    _send({ 1, 0, 0, QStringLiteral("two"), MAV_SEVERITY_WARNING });
    QCOMPARE(handler->unreadMessageCount(), 2);
    handler->resetMessages();
    QCOMPARE(handler->unreadMessageCount(), 0);
    QCOMPARE(handler->messageCount(), 2);
    QVERIFY(handler->messageTypeNone());
    handler->addNewMessagesAsUnread(false);
    _send({ 1, 0, 0, QStringLiteral("three"), MAV_SEVERITY_WARNING });
    QCOMPARE(handler->unreadMessageCount(), 0);
    handler->clearMessages();
    QCOMPARE(handler->messageCount(), 0);
}

void VehicleMessageHandlerTest::textsWaitForMetadata()
{
    QSignalSpy received(_vehicle, &Vehicle::textMessageReceived);
    _send({ 1, 0, 0, QStringLiteral("first"), MAV_SEVERITY_WARNING });
    _send({ 1, 0, 0, QStringLiteral("second"), MAV_SEVERITY_INFO });
    QCOMPARE(received.count(), 2);          // listeners hear them at once
    QCOMPARE(_listed(), QStringList());     // the list waits
    QCOMPARE(_vehicle->messageHandler()->waitingTextCount(), 2);
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    _vehicle->setEventsMetadata(1, QString(), QString());
    QCOMPARE(_listed(), (QStringList{ "first", "second" }));
}

void VehicleMessageHandlerTest::waitingTextsBoundedAndReleased()
{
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

QTEST_GUILESS_MAIN(VehicleMessageHandlerTest)
#include "tst_VehicleMessageHandler.moc"
