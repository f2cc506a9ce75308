/*
 * Checks how MAVLinkProtocol asks a component for a message and reports the outcome. A request
 * goes out as a MAV_CMD_REQUEST_MESSAGE command, and its result depends on two replies, the
 * acknowledgement and the message itself. The fake vehicle is given rules that delay, refuse or
 * leave out either of them. Each outcome arrives through mavRequestMessageResult with a code and a
 * message, after which the request is no longer pending. Tests that talk to the vehicle call
 * _setUp first, which shortens the command timeouts and opens the link.
 */
#include "ProtocolTestSupport.h"

#include "CommandHandler.h"

// Message requests against a fake vehicle over a real UDP link.
class MessageRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void notReceivedNoticedAtALaterMessage();
    void requestParametersSent();
    void givenTriesUsed();
    void secondRequestWhileFirstWaitsIsDropped();
    void requestForAnotherMessageWaitsItsTurn_data();
    void requestForAnotherMessageWaitsItsTurn();
    void independentRequestsOfTwoComponents();
    void deleteRequestNotInList();
    void repliesCountOnlyWhereTheFilterSays_data();
    void repliesCountOnlyWhereTheFilterSays();

private:
    // Not part of init, because the test that never sends anything needs no vehicle and no link.
    void _setUp();
    static mavlink_message_t _autopilotVersion(uint8_t compId);

    std::unique_ptr<IsolatedEnvironment>    _env = std::make_unique<IsolatedEnvironment>();
    std::unique_ptr<ProtocolFixture>        _f;
    std::unique_ptr<FakeVehicle>            _vehicle;
    // Not owned here: the fixture holds the link, and _setUp replaces the pointer for each test
    // that uses it.
    LinkInterface*                          _link = nullptr;

    // Milliseconds. Short enough that a request which runs through its tries unanswered ends well
    // within the 5000 ms the tests allow.
    static constexpr int kTimeout = 200;
};

void MessageRequestTest::init()
{
    _f = std::make_unique<ProtocolFixture>();
}

void MessageRequestTest::cleanup()
{
    // The protocol and its links go before the vehicle they talk to.
    _f.reset();
    _vehicle.reset();
}

void MessageRequestTest::_setUp()
{
    // Set before the first request, so that its retries already use the short times.
    _f->protocol.setCommandTimeouts(20, kTimeout, 2 * kTimeout);
    _vehicle = std::make_unique<FakeVehicle>(1, 1);
    const int t = _vehicle->addUdpTransport();
    QVERIFY(t >= 0);
    _link = _f->addUdpLink("vehicle link", _vehicle->udpLocalPort(t));
    QVERIFY(_link);
    // The reply is built by a callback, so the vehicle can produce it again for a repeated
    // request.
    _vehicle->setRequestableMessage(MAVLINK_MSG_ID_AUTOPILOT_VERSION, [] { return _autopilotVersion(1); });
}

// Static, as the callback given to the vehicle calls it without a test object. The software
// version 0x01020304 is the value outcomes() looks for to prove that the payload came through
// intact.
mavlink_message_t MessageRequestTest::_autopilotVersion(uint8_t compId)
{
    mavlink_message_t m;
    memset(&m, 0, sizeof(m));
    const uint8_t custom[8] = {};
    const uint8_t uid2[18] = {};
    mavlink_msg_autopilot_version_pack_chan(1, compId, MAVLINK_COMM_0, &m, 0xE4, 0x01020304, 0, 0, 0, custom, custom, custom,
                                            0x26AC, 0x0011, 0x1234567890ULL, uid2);
    FakeVehicle::finalize(m, 1, compId, 7, false);
    return m;
}

void MessageRequestTest::outcomes_data()
{
    QTest::addColumn<int>("ackResult");     // -1: never acknowledged
    QTest::addColumn<int>("order");         // FakeVehicle::CommandRule::MessageOrder
    // 0 is success, 1 a refusal by the vehicle and 2 a command that was never acknowledged.
    QTest::addColumn<int>("expectedCode");
    QTest::addColumn<int>("expectedTransmissions");
    QTest::newRow("message after ack")  << 0  << int(FakeVehicle::CommandRule::MessageAfterAck)  << 0 << 1;
    // A message that overtakes its acknowledgement must not be lost: the result is the same single
    // success as in the usual order.
    QTest::newRow("message before ack") << 0  << int(FakeVehicle::CommandRule::MessageBeforeAck) << 0 << 1;
    // A refusal is final, so the command is sent once; results 2 and 3 are the MAVLink values for
    // denied and unsupported.
    QTest::newRow("denied")             << 2  << int(FakeVehicle::CommandRule::NoMessage)        << 1 << 1;
    QTest::newRow("unsupported")        << 3  << int(FakeVehicle::CommandRule::NoMessage)        << 1 << 1;
    // Silence is the one case here that leads to repeats: three transmissions are the default when
    // no number of tries is given.
    QTest::newRow("never acked")        << -1 << int(FakeVehicle::CommandRule::NoMessage)        << 2 << 3;
}

void MessageRequestTest::outcomes()
{
    QFETCH(int, ackResult);
    QFETCH(int, order);
    QFETCH(int, expectedCode);
    QFETCH(int, expectedTransmissions);
    _setUp();
    FakeVehicle::CommandRule rule;
    rule.neverAnswer = ackResult < 0;
    // The -1 of the silent row is no valid result, so it is raised to 0; neverAnswer keeps that
    // value from being used.
    rule.result = static_cast<MAV_RESULT>(qMax(ackResult, 0));
    rule.messageOrder = static_cast<FakeVehicle::CommandRule::MessageOrder>(order);
    _vehicle->setCommandRule(MAV_CMD_REQUEST_MESSAGE, rule);

    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::mavRequestMessageResult);
    QSignalSpy commandResults(&_f->protocol, &MAVLinkProtocol::mavCommandResult);
    // The service takes over the request, so the test neither deletes it nor touches it
    // afterwards.
    _f->protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    // The request is pending as soon as the call returns, before the event loop has run.
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);

    QCOMPARE(static_cast<int>(spy[0][0].value<MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t>()), expectedCode);
    const mavlink_message_t m = spy[0][1].value<mavlink_message_t>();
    QCOMPARE(m.sysid, 1);
    QCOMPARE(static_cast<int>(m.msgid), MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    if (expectedCode == 0) {
        mavlink_autopilot_version_t version;
        mavlink_msg_autopilot_version_decode(&m, &version);
        QCOMPARE(version.flight_sw_version, 0x01020304u);
        QCOMPARE(m.compid, 1);
    } else {
        // An empty record carrying only the system and message ids.
        QCOMPARE(m.compid, 0);
        QCOMPARE(m.len, 0);
        QCOMPARE(m.seq, 0);
    }
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 0);
    QCOMPARE(_vehicle->commandCount(MAV_CMD_REQUEST_MESSAGE), expectedTransmissions);
    // The acknowledgement belongs to the message request, so it must not show up as an ordinary
    // command result as well.
    QCOMPARE(commandResults.count(), 0);
    // Gives a late retry or a second report the time to appear; the count has to stay at 1.
    QTest::qWait(kTimeout);
    QCOMPARE(spy.count(), 1);
    const FakeVehicle::ReceivedCommand c = _vehicle->receivedCommands()[0];
    QCOMPARE(static_cast<int>(c.param1), MAVLINK_MSG_ID_AUTOPILOT_VERSION);
}

void MessageRequestTest::notReceivedNoticedAtALaterMessage()
{
    _setUp();
    FakeVehicle::CommandRule rule;
    // The vehicle accepts the command but never sends the message.
    rule.messageOrder = FakeVehicle::CommandRule::NoMessage;
    _vehicle->setCommandRule(MAV_CMD_REQUEST_MESSAGE, rule);

    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::mavRequestMessageResult);
    auto* request = new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    // The steps below are placed around this wait of 400 ms: a heartbeat after about 100 ms, a
    // check after about 200 ms that nothing has ended, and a second heartbeat after about 600 ms.
    request->timeoutMsecs = 400;
    _f->protocol.requestMavlinkMessage(request);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->commandCount(MAV_CMD_REQUEST_MESSAGE), 1, 5000);
    // The acceptance itself starts the wait; a message within it ends nothing.
    QTest::qWait(100);
    _vehicle->sendMessage(_vehicle->heartbeat());
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 1);
    // Past the wait, nothing happens until some message arrives.
    QTest::qWait(400);
    QCOMPARE(spy.count(), 0);
    _vehicle->sendMessage(_vehicle->heartbeat());
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QCOMPARE(static_cast<int>(spy[0][0].value<MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t>()),
             static_cast<int>(MAVLinkProtocol::RequestMessageNotReceived));
    const mavlink_message_t m = spy[0][1].value<mavlink_message_t>();
    QCOMPARE(m.sysid, 1);
    // The component id is filled in here, while a refused or unacknowledged request reports 0.
    QCOMPARE(m.compid, 1);
    QCOMPARE(static_cast<int>(m.msgid), MAVLINK_MSG_ID_AUTOPILOT_VERSION);
}

void MessageRequestTest::requestParametersSent()
{
    _setUp();
    auto* request = new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    request->param1 = 99;   // not sent: param1 carries the message id
    request->param2 = 2;
    request->param3 = 3;
    request->param4 = 4;
    request->param5 = 5;
    request->param6 = 6;
    request->param7 = 7;
    _f->protocol.requestMavlinkMessage(request);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->commandCount(MAV_CMD_REQUEST_MESSAGE), 1, 5000);
    const FakeVehicle::ReceivedCommand c = _vehicle->receivedCommands()[0];
    // The request travels as COMMAND_LONG, whose parameters are floats.
    QVERIFY(!c.commandInt);
    // A float holds whole numbers up to 2^24 exactly, and MAVLink 2 message ids have 24 bits, so
    // the id survives the conversion.
    QCOMPARE(c.param1, float(MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    QCOMPARE(c.param2, 2.0f);
    QCOMPARE(c.param3, 3.0f);
    QCOMPARE(c.param4, 4.0f);
    QCOMPARE(c.param5, 5.0);
    QCOMPARE(c.param6, 6.0);
    QCOMPARE(c.param7, 7.0f);
}

void MessageRequestTest::givenTriesUsed()
{
    _setUp();
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _vehicle->setCommandRule(MAV_CMD_REQUEST_MESSAGE, silent);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::mavRequestMessageResult);
    // The last argument is the number of tries. With 1, the first timeout already ends the
    // request, where the default would send it three times.
    _f->protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_AUTOPILOT_VERSION), 1);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QCOMPARE(static_cast<int>(spy[0][0].value<MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t>()),
             static_cast<int>(MAVLinkProtocol::RequestMessageCommandNotAcked));
    QCOMPARE(_vehicle->commandCount(MAV_CMD_REQUEST_MESSAGE), 1);
}

void MessageRequestTest::secondRequestWhileFirstWaitsIsDropped()
{
    _setUp();
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::mavRequestMessageResult);
    _f->protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    // A separate object, but for the same component and the same message as the request still
    // waiting.
    _f->protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    // The queue refuses the copy; the request does not linger without an outcome.
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QCOMPARE(static_cast<int>(spy[0][0].value<MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t>()),
             static_cast<int>(MAVLinkProtocol::RequestMessageSucceeded));
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 0);
    // A dropped request reports nothing, not even later, so there is still one result and one
    // transmission after the wait.
    QTest::qWait(kTimeout);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(_vehicle->commandCount(MAV_CMD_REQUEST_MESSAGE), 1);
}

void MessageRequestTest::requestForAnotherMessageWaitsItsTurn_data()
{
    QTest::addColumn<bool>("firstAnswered");
    QTest::newRow("first answered") << true;
    QTest::newRow("first never answered") << false;
}

// Two requests for different messages of one component (the connect sequence asks for
// component information while the standard modes still wait for a mode): the second
// goes out once the first has its outcome, and both callers get theirs. Requests are
// never interleaved, as an acknowledgement does not tell which message it answers.
void MessageRequestTest::requestForAnotherMessageWaitsItsTurn()
{
    QFETCH(bool, firstAnswered);
    _setUp();
    _vehicle->setRequestableMessage(MAVLINK_MSG_ID_PROTOCOL_VERSION, [] {
        mavlink_message_t m;
        memset(&m, 0, sizeof(m));
        const uint8_t hash[8] = {};
        mavlink_msg_protocol_version_pack_chan(1, 1, MAVLINK_COMM_0, &m, 200, 100, 200, hash, hash);
        FakeVehicle::finalize(m, 1, 1, 9, false);
        return m;
    });
    if (!firstAnswered) {
        // The rule is tied to the message and not to the command. Both requests use the same
        // command, so a command rule would silence the second one too.
        FakeVehicle::MessageRequestRule silent;
        silent.silent = true;
        _vehicle->setMessageRequestRule(MAVLINK_MSG_ID_AUTOPILOT_VERSION, silent);
    }

    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::mavRequestMessageResult);
    _f->protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    _f->protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_PROTOCOL_VERSION));
    // Unlike a copy of a waiting request, one for another message is kept, so both are pending.
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);

    const auto code = [&spy](int i) { return static_cast<int>(spy[i][0].value<MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t>()); };
    QCOMPARE(static_cast<int>(spy[0][1].value<mavlink_message_t>().msgid), MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    // The silent case has to run out of tries before the second request gets its turn, and it
    // still reports its own failure first.
    QCOMPARE(code(0), static_cast<int>(firstAnswered ? MAVLinkProtocol::RequestMessageSucceeded : MAVLinkProtocol::RequestMessageCommandNotAcked));
    QCOMPARE(static_cast<int>(spy[1][1].value<mavlink_message_t>().msgid), MAVLINK_MSG_ID_PROTOCOL_VERSION);
    QCOMPARE(code(1), static_cast<int>(MAVLinkProtocol::RequestMessageSucceeded));
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 0);

    // Every send of the first request came before the first send of the second.
    QList<int> asked;
    // The first parameter carries the id of the message asked for, so the list shows the order in
    // which the requests reached the vehicle.
    for (const FakeVehicle::ReceivedCommand& command : _vehicle->receivedCommands()) {
        if (command.command == MAV_CMD_REQUEST_MESSAGE) {
            asked << static_cast<int>(command.param1);
        }
    }
    QCOMPARE(asked.count(MAVLINK_MSG_ID_AUTOPILOT_VERSION), firstAnswered ? 1 : 3);
    QCOMPARE(asked.count(MAVLINK_MSG_ID_PROTOCOL_VERSION), 1);
    // Together with the count of 1 above, this proves the order: in the unanswered case the list
    // is three times the autopilot version and then the protocol version.
    QCOMPARE(asked.last(), static_cast<int>(MAVLINK_MSG_ID_PROTOCOL_VERSION));
}

void MessageRequestTest::independentRequestsOfTwoComponents()
{
    _setUp();
    // Component 1 answers late, component 100 (a camera) at once.
    FakeVehicle camera(1, 100);
    const int t = camera.addUdpTransport();
    LinkInterface* cameraLink = _f->addUdpLink("camera link", camera.udpLocalPort(t));
    QVERIFY(cameraLink);
    camera.setRequestableMessage(MAVLINK_MSG_ID_CAMERA_INFORMATION, [] {
        mavlink_message_t m;
        memset(&m, 0, sizeof(m));
        // A heartbeat serves as the body, because the test compares just the ids and never decodes
        // the message. The id is changed before finalize, since the checksum of a frame covers it.
        mavlink_msg_heartbeat_pack_chan(1, 100, MAVLINK_COMM_0, &m, 0, 0, 0, 0, 0);
        m.msgid = MAVLINK_MSG_ID_CAMERA_INFORMATION;
        FakeVehicle::finalize(m, 1, 100, 3, false);
        return m;
    });
    FakeVehicle::CommandRule slow;
    // The vehicle first reports progress and gives its final answer 150 ms later, which leaves the
    // camera time to finish first.
    slow.inProgressAcks = 1;
    slow.inProgressIntervalMsecs = 150;
    _vehicle->setCommandRule(MAV_CMD_REQUEST_MESSAGE, slow);

    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::mavRequestMessageResult);
    _f->protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    _f->protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(1, 100, cameraLink, MAVLINK_MSG_ID_CAMERA_INFORMATION));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    // The camera was asked second but reports first; a queue shared by both components would give
    // the opposite order.
    QCOMPARE(spy[0][1].value<mavlink_message_t>().compid, 100);
    QCOMPARE(static_cast<int>(spy[0][1].value<mavlink_message_t>().msgid), MAVLINK_MSG_ID_CAMERA_INFORMATION);
    QCOMPARE(spy[1][1].value<mavlink_message_t>().compid, 1);
    for (const auto& args : qAsConst(spy)) {
        QCOMPARE(static_cast<int>(args[0].value<MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t>()),
                 static_cast<int>(MAVLinkProtocol::RequestMessageSucceeded));
    }
}

void MessageRequestTest::deleteRequestNotInList()
{
    // The link can be null because this request is never sent.
    auto* request = new MAVLinkProtocol::MessageRequest(1, 1, nullptr, MAVLINK_MSG_ID_AUTOPILOT_VERSION);
    _f->protocol.deleteMavlinkMessageReq(request);   // not owned by the service: untouched
    // Reading the field shows that the call left the object alone. The test still owns it and
    // deletes it next.
    QCOMPARE(request->messageId, static_cast<int>(MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    delete request;
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 0);
}

// Another sender with the system's ids, on a link of its own, acknowledges the request
// and sends the message all along; the reply filter says whether that counts.
void MessageRequestTest::repliesCountOnlyWhereTheFilterSays_data()
{
    QTest::addColumn<bool>("vehicleAcks");      // the vehicle acknowledges, without the message
    QTest::addColumn<bool>("otherCounts");      // the filter takes the other link's replies
    QTest::addColumn<int>("expectedCode");
    QTest::newRow("nothing of the other counts") << false << false << int(MAVLinkProtocol::RequestMessageCommandNotAcked);
    // The vehicle's own acknowledgement starts the wait for the message. The copies from the other
    // link are not taken, so the wait ends without one.
    QTest::newRow("the vehicle acknowledges, the other's message does not count") << true << false << int(MAVLinkProtocol::RequestMessageNotReceived);
    // The vehicle is silent in this row, so success can come from nowhere but the other sender.
    QTest::newRow("the other's replies count") << false << true << int(MAVLinkProtocol::RequestMessageSucceeded);
}

void MessageRequestTest::repliesCountOnlyWhereTheFilterSays()
{
    QFETCH(bool, vehicleAcks);
    QFETCH(bool, otherCounts);
    QFETCH(int, expectedCode);
    _setUp();
    FakeVehicle::CommandRule rule;
    rule.neverAnswer = !vehicleAcks;
    // The vehicle itself never delivers the message in any row, whether or not it acknowledges.
    rule.messageOrder = FakeVehicle::CommandRule::NoMessage;
    _vehicle->setCommandRule(MAV_CMD_REQUEST_MESSAGE, rule);

    // System and component id are the same as the vehicle's, so the link is all that tells the two
    // senders apart.
    FakeVehicle other(1, 1);
    const int t = other.addUdpTransport();
    QVERIFY(t >= 0);
    LinkInterface* otherLink = _f->addUdpLink("other link", other.udpLocalPort(t));
    QVERIFY(otherLink);
    // The other learns where the station is from what the station sends it.
    mavlink_message_t hello;
    mavlink_msg_heartbeat_pack_chan(255, 190, otherLink->mavlinkChannel(), &hello, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    const QByteArray helloBytes = FakeVehicle::frame(hello);
    // Written straight to the link, past the protocol, as the greeting just has to reach the other
    // sender.
    otherLink->writeBytesThreadSafe(helloBytes.constData(), helloBytes.size());
    QTRY_VERIFY(!other.receivedBytes(t).isEmpty());
    int filtered = 0;
    // The filter refers to local variables of this test, so it has to be removed again before they
    // go out of scope.
    _f->protocol.setReplyFilter([&](LinkInterface* link, int sysId, int compId) {
        if (link == otherLink && sysId == 1 && compId == 1) {
            filtered++;
            return otherCounts;
        }
        // Replies from the vehicle's own link count in each row.
        return true;
    });
    QTimer replies;
    // The replies are repeated because the other sender does not react to the request. At one pair
    // every 20 ms, some are certain to arrive while the request is open.
    connect(&replies, &QTimer::timeout, this, [&other]() {
        mavlink_message_t ack;
        // The last two values address the acknowledgement to the station, system 255 and component
        // 190, so it looks like a genuine answer to the request.
        mavlink_msg_command_ack_pack_chan(1, 1, MAVLINK_COMM_0, &ack, MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED, 0, 0, 255, 190);
        other.finalize(ack);
        other.sendMessage(ack);
        mavlink_message_t version = _autopilotVersion(1);
        other.finalize(version);
        other.sendMessage(version);
    });
    replies.start(20);

    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::mavRequestMessageResult);
    _f->protocol.requestMavlinkMessage(new MAVLinkProtocol::MessageRequest(1, 1, _link, MAVLINK_MSG_ID_AUTOPILOT_VERSION));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    replies.stop();
    QCOMPARE(static_cast<int>(spy[0][0].value<MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t>()), expectedCode);
    // Proves that the filter was asked about the other sender. Without this check, the rows that
    // expect a failure would also pass if its replies had never arrived.
    QVERIFY(filtered > 0);
    QCOMPARE(_f->protocol.pendingMessageRequestCount(), 0);
    // Removes the filter while the variables it refers to still exist, since the fixture's
    // protocol outlives this function.
    _f->protocol.setReplyFilter(nullptr);
}

QTEST_GUILESS_MAIN(MessageRequestTest)
#include "tst_MessageRequest.moc"
