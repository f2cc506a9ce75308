#include "ProtocolTestSupport.h"
#include "Utility/SteadyClock.h"

#include <QUdpSocket>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

// What a loopback sink received: datagrams until at least `atLeast` bytes came (or 5 s
// passed), then whatever else arrives within 100 ms, all appended.
QByteArray collectDatagrams(QUdpSocket& sink, int atLeast)
{
    QByteArray got;
    const auto drain = [&sink, &got] {
        while (sink.hasPendingDatagrams()) {
            QByteArray datagram;
            datagram.resize(static_cast<int>(sink.pendingDatagramSize()));
            sink.readDatagram(datagram.data(), datagram.size());
            got += datagram;
        }
    };
    QElapsedTimer timer;
    timer.start();
    while (got.size() < atLeast && timer.elapsed() < 5000) {
        QTest::qWait(10);
        drain();
    }
    QTest::qWait(100);
    drain();
    return got;
}

} // namespace

// The receive path: bytes of real links into MAVLinkProtocol::receiveBytes.
class MAVLinkReceiveTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitPacketReassembledWithinOneLink_data();
    void splitPacketReassembledWithinOneLink();
    void splitAcrossTwoLinksYieldsNothing();
    void samePacketOverTwoLinksDeliveredOnce();
    void systemKeptApartOnALink_data();
    void systemKeptApartOnALink();
    void keptApartEndsWithTheLink();
    void copiesSeenAcrossAKeptApartLink_data();
    void copiesSeenAcrossAKeptApartLink();
    void copyOfACopyAcrossAKeptApartLinkNamesTheFirst_data();
    void copyOfACopyAcrossAKeptApartLinkNamesTheFirst();
    void copyAfterATakenCopyNamesItsSender_data();
    void copyAfterATakenCopyNamesItsSender();
    void sequenceRules_data();
    void sequenceRules();
    void copyFromAWrapAgoIsNewData_data();
    void copyFromAWrapAgoIsNewData();
    void resetMetadataAcceptsSeenPacketsAgain();
    void componentStormLeavesTableBounded();
    void silentComponentsAreForgotten();
    void fullTableMakesRoomFromLongestSilent();
    void mavlink2Switch_data();
    void mavlink2Switch();
    void statisticsAtThe32ndMessage();
    void duplicateAs32ndMessageEmitsNoStatistics();
    void heartbeatAnnouncements_data();
    void heartbeatAnnouncements();
    void heartbeatInfoBeforeMessageReceived();
    void bytesOfLinkNotHeldAreDropped();
    void damagedFrameDroppedNextOneParsed();
    void signedFrameAcceptedWithItsSignature();
    void forwardingWithoutForwardingLinkIsQuiet();
    void forwardingWritesFramesToForwardingLink();
    void standardMessageParsedAndForwardedWithNeighbours_data();
    void standardMessageParsedAndForwardedWithNeighbours();
    void receiverRemovingLinkStopsParsing();
    void realUdpTrafficFromFakeVehicle();
    void otherSenderNeverContinuesAFrame_data();
    void otherSenderNeverContinuesAFrame();
    void oldestSenderMakesRoomInTheTableOfSenders();
    void copyAfterAnotherSendersFrameNumberedBeforeIt_data();
    void copyAfterAnotherSendersFrameNumberedBeforeIt();
    void copierBringsAFrameTheVehicleLost_data();
    void copierBringsAFrameTheVehicleLost();

private:
    std::unique_ptr<IsolatedEnvironment> _env = std::make_unique<IsolatedEnvironment>();
    std::unique_ptr<ProtocolFixture> _f;
};

void MAVLinkReceiveTest::init()
{
    _f = std::make_unique<ProtocolFixture>();
}

void MAVLinkReceiveTest::cleanup()
{
    _f.reset();
}

void MAVLinkReceiveTest::splitPacketReassembledWithinOneLink_data()
{
    QTest::addColumn<int>("splitAt");
    QTest::addColumn<bool>("mavlink1");
    for (int at : {1, 2, 6, 10, 12, 20}) {
        QTest::newRow(qPrintable(QStringLiteral("v2 at %1").arg(at))) << at << false;
    }
    QTest::newRow("v1 at 3") << 3 << true;
    QTest::newRow("v1 at 7") << 7 << true;
}

void MAVLinkReceiveTest::splitPacketReassembledWithinOneLink()
{
    QFETCH(int, splitAt);
    QFETCH(bool, mavlink1);
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray frame = msgs::bytes(msgs::attitude(1, 1, 0, 7, mavlink1));
    QVERIFY(splitAt < frame.size());
    _f->protocol.receiveBytes(link, frame.left(splitAt));
    QCOMPARE(spy.count(), 0);
    _f->protocol.receiveBytes(link, frame.mid(splitAt));
    QCOMPARE(spy.count(), 1);
    const mavlink_message_t m = spy[0][1].value<mavlink_message_t>();
    QCOMPARE(static_cast<int>(m.msgid), MAVLINK_MSG_ID_ATTITUDE);
    QCOMPARE(msgs::bytes(m), frame);
    QCOMPARE(spy[0][0].value<LinkInterface*>(), link);
}

void MAVLinkReceiveTest::splitAcrossTwoLinksYieldsNothing()
{
    LinkInterface* a = _f->addUdpLink("A");
    LinkInterface* b = _f->addUdpLink("B");
    QVERIFY(a && b);
    QVERIFY(a->mavlinkChannel() != b->mavlinkChannel());
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray frame = msgs::bytes(msgs::attitude(1, 1, 0, 1));
    _f->protocol.receiveBytes(a, frame.left(9));
    _f->protocol.receiveBytes(b, frame.mid(9));
    QCOMPARE(spy.count(), 0);

    // Each link's parser is undisturbed: B parses its next whole frame, and A still
    // completes its own packet.
    const QByteArray other = msgs::bytes(msgs::attitude(2, 1, 0, 2));
    _f->protocol.receiveBytes(b, other);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][1].value<mavlink_message_t>().sysid, 2);
    _f->protocol.receiveBytes(a, frame.mid(9));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[1][1].value<mavlink_message_t>().sysid, 1);
    QCOMPARE(spy[1][0].value<LinkInterface*>(), a);
}

void MAVLinkReceiveTest::samePacketOverTwoLinksDeliveredOnce()
{
    LinkInterface* a = _f->addUdpLink("A");
    LinkInterface* b = _f->addUdpLink("B");
    QVERIFY(a && b);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray first  = msgs::bytes(msgs::attitude(1, 1, 10, 1));
    const QByteArray second = msgs::bytes(msgs::attitude(1, 1, 11, 2));
    _f->protocol.receiveBytes(a, first);
    _f->protocol.receiveBytes(a, second);
    _f->protocol.receiveBytes(b, first);
    _f->protocol.receiveBytes(b, second);

    QCOMPARE(spy.count(), 2);
    QCOMPARE(_f->protocol.receivedMessageCount(a->mavlinkChannel()), 2u);
    QCOMPARE(_f->protocol.receivedMessageCount(b->mavlinkChannel()), 2u);
    QCOMPARE(_f->protocol.duplicateMessageCount(a->mavlinkChannel()), 0u);
    QCOMPARE(_f->protocol.duplicateMessageCount(b->mavlinkChannel()), 2u);
}

// Two aircraft with one system id, one on each link: frames that happen to be alike
// byte for byte are each aircraft's own once the second one is kept apart on its link.
void MAVLinkReceiveTest::systemKeptApartOnALink_data()
{
    QTest::addColumn<int>("apartSysId");        // kept apart on B; 0: none
    QTest::addColumn<bool>("apartEnded");       // and no longer afterwards
    QTest::addColumn<bool>("bFirst");           // B's frames arrive before A's
    QTest::addColumn<int>("frameSysId");
    QTest::addColumn<int>("deliveredOnA");
    QTest::addColumn<int>("deliveredOnB");
    QTest::newRow("not kept apart: copies") << 0 << false << false << 1 << 3 << 0;
    QTest::newRow("not kept apart, B first: A's are copies") << 0 << false << true << 1 << 0 << 3;
    QTest::newRow("kept apart") << 1 << false << false << 1 << 3 << 3;
    QTest::newRow("kept apart, B first") << 1 << false << true << 1 << 3 << 3;
    QTest::newRow("another system on B is still a copy") << 1 << false << false << 2 << 3 << 0;
    QTest::newRow("kept apart, then not") << 1 << true << false << 1 << 3 << 0;
}

void MAVLinkReceiveTest::systemKeptApartOnALink()
{
    QFETCH(int, apartSysId);
    QFETCH(bool, apartEnded);
    QFETCH(bool, bFirst);
    QFETCH(int, frameSysId);
    QFETCH(int, deliveredOnA);
    QFETCH(int, deliveredOnB);

    LinkInterface* a = _f->addUdpLink("A");
    LinkInterface* b = _f->addUdpLink("B");
    QVERIFY(a && b);
    if (apartSysId) {
        _f->protocol.setSeparateSystemOnLink(b, apartSysId, true);
        QVERIFY(_f->protocol.separateSystemOnLink(b, apartSysId));
        QVERIFY(!_f->protocol.separateSystemOnLink(a, apartSysId));
    }
    if (apartEnded) {
        _f->protocol.setSeparateSystemOnLink(b, apartSysId, false);
        QVERIFY(!_f->protocol.separateSystemOnLink(b, apartSysId));
    }
    int onA = 0;
    int onB = 0;
    connect(&_f->protocol, &MAVLinkProtocol::messageReceived, this, [&](LinkInterface* link, mavlink_message_t) {
        (link == a ? onA : onB)++;
    });

    // Two idle aircraft set up alike: the same heartbeat, with the same sequence numbers.
    for (int seq = 20; seq < 23; seq++) {
        const QByteArray frame = msgs::bytes(msgs::heartbeat(static_cast<uint8_t>(frameSysId), 1, static_cast<uint8_t>(seq)));
        _f->protocol.receiveBytes(bFirst ? b : a, frame);
        _f->protocol.receiveBytes(bFirst ? a : b, frame);
    }
    QCOMPARE(onA, deliveredOnA);
    QCOMPARE(onB, deliveredOnB);
}

void MAVLinkReceiveTest::keptApartEndsWithTheLink()
{
    LinkInterface* a = _f->addUdpLink("A");
    LinkInterface* b = _f->addUdpLink("B");
    QVERIFY(a && b);
    _f->protocol.setSeparateSystemOnLink(b, 1, true);
    // Forgetting the system (its vehicle went) ends it too.
    _f->protocol.setSeparateSystemOnLink(a, 3, true);
    _f->protocol.forgetSystem(3);
    QVERIFY(!_f->protocol.separateSystemOnLink(a, 3));
    QVERIFY(_f->protocol.separateSystemOnLink(b, 1));

    QPointer<LinkInterface> gone(b);
    _f->linkManager.disconnectLink(b);
    QTRY_VERIFY(gone.isNull());
    LinkInterface* c = _f->addUdpLink("C");
    QVERIFY(c);
    QVERIFY(!_f->protocol.separateSystemOnLink(c, 1));
    // Alike frames on A and on the new link are copies again.
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);
    const QByteArray frame = msgs::bytes(msgs::heartbeat(1, 1, 40));
    _f->protocol.receiveBytes(a, frame);
    _f->protocol.receiveBytes(c, frame);
    QCOMPARE(spy.count(), 1);
}

// A system kept apart on B: a frame on B with the bytes of one just taken on A (or the
// other way round) is still each link's own, but the copy is told to the observer, naming
// the sender it copies. An observer that ends the keeping apart there (B carries the same
// aircraft after all) has that copy, and those after it, dropped as copies.
void MAVLinkReceiveTest::copiesSeenAcrossAKeptApartLink_data()
{
    QTest::addColumn<bool>("bFirst");           // B's frames arrive before A's
    QTest::addColumn<bool>("observerJoins");    // the observer ends the keeping apart at the first copy
    QTest::addColumn<int>("deliveredOnA");
    QTest::addColumn<int>("deliveredOnB");
    QTest::newRow("B's copies after A's frames") << false << false << 3 << 3;
    QTest::newRow("B's frames first") << true << false << 3 << 3;
    QTest::newRow("B's copies after A's, B no longer kept apart") << false << true << 3 << 0;
}

void MAVLinkReceiveTest::copiesSeenAcrossAKeptApartLink()
{
    QFETCH(bool, bFirst);
    QFETCH(bool, observerJoins);
    QFETCH(int, deliveredOnA);
    QFETCH(int, deliveredOnB);

    LinkInterface* a = _f->addUdpLink("A");
    LinkInterface* b = _f->addUdpLink("B");
    QVERIFY(a && b);
    _f->protocol.setSeparateSystemOnLink(b, 1, true);
    QList<QPair<LinkInterface*, LinkInterface*>> copies;    // (link, first link)
    _f->protocol.setCopyObserver([&](const MAVLinkProtocol::FrameCopy& copy) {
        copies.append(qMakePair(copy.link, copy.firstLink));
        if (observerJoins) {
            _f->protocol.setSeparateSystemOnLink(b, 1, false);
        }
        return false;
    });
    int onA = 0;
    int onB = 0;
    connect(&_f->protocol, &MAVLinkProtocol::messageReceived, this, [&](LinkInterface* link, mavlink_message_t) {
        (link == a ? onA : onB)++;
    });

    for (int seq = 30; seq < 33; seq++) {
        const QByteArray frame = msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(seq), 1000 + seq));
        _f->protocol.receiveBytes(bFirst ? b : a, frame);
        _f->protocol.receiveBytes(bFirst ? a : b, frame);
    }
    QCOMPARE(onA, deliveredOnA);
    QCOMPARE(onB, deliveredOnB);
    QCOMPARE(copies.count(), 3);
    for (const auto& copy : copies) {
        QCOMPARE(copy.first, bFirst ? a : b);
        QCOMPARE(copy.second, bFirst ? b : a);
    }
}

// Over two real UDP links, the system kept apart on B: a sender brings each frame first on
// one link, a second sender its copy on the other link, and a third sender a copy after that
// one on the second sender's link. Both copies are told as copies of the first sender's
// frame, on its link: the second sender's copy was taken only as its link's table is kept
// apart, and the frame is still the one the first sender brought.
void MAVLinkReceiveTest::copyOfACopyAcrossAKeptApartLinkNamesTheFirst_data()
{
    QTest::addColumn<bool>("firstOnApart");     // the first sender on B, the copies on A (else the other way round)
    QTest::newRow("first on the kept-apart link, the copies on the other") << true;
    QTest::newRow("first on the other link, the copies on the kept-apart link") << false;
}

void MAVLinkReceiveTest::copyOfACopyAcrossAKeptApartLinkNamesTheFirst()
{
    QFETCH(bool, firstOnApart);

    quint16 portA = 0;
    quint16 portB = 0;
    LinkInterface* a = _f->addListeningUdpLink("A", portA);
    LinkInterface* b = _f->addListeningUdpLink("B", portB);
    QVERIFY(a && b);
    _f->protocol.setSeparateSystemOnLink(b, 1, true);
    LinkInterface* firstLink = firstOnApart ? b : a;
    LinkInterface* copyLink = firstOnApart ? a : b;
    const quint16 firstPort = firstOnApart ? portB : portA;
    const quint16 copyPort = firstOnApart ? portA : portB;

    QUdpSocket first;
    QUdpSocket copier;
    QUdpSocket behind;
    QVERIFY(first.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(copier.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(behind.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint32 loopback = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    const quint64 firstKey = UDPLink::sourceKey(loopback, first.localPort());
    const quint64 copierKey = UDPLink::sourceKey(loopback, copier.localPort());
    const quint64 behindKey = UDPLink::sourceKey(loopback, behind.localPort());
    QVector<MAVLinkProtocol::FrameCopy> copies;
    _f->protocol.setCopyObserver([&copies](const MAVLinkProtocol::FrameCopy& copy) {
        copies.append(copy);
        return false;
    });
    int delivered = 0;
    connect(&_f->protocol, &MAVLinkProtocol::messageReceived, this, [&delivered](LinkInterface*, mavlink_message_t) { delivered++; });

    constexpr int kFrames = 3;
    for (int i = 0; i < kFrames; i++) {
        const QByteArray frame = msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(30 + i), 1000 + i));
        // Each taken before the next is sent: the three arrive in this order.
        first.writeDatagram(frame, QHostAddress::LocalHost, firstPort);
        QTRY_COMPARE_WITH_TIMEOUT(delivered, 2 * i + 1, 5000);
        copier.writeDatagram(frame, QHostAddress::LocalHost, copyPort);
        QTRY_COMPARE_WITH_TIMEOUT(copies.size(), 2 * i + 1, 5000);
        behind.writeDatagram(frame, QHostAddress::LocalHost, copyPort);
        QTRY_COMPARE_WITH_TIMEOUT(copies.size(), 2 * i + 2, 5000);
    }
    // The first sender's frame and the copy taken across the tables kept apart; the copy
    // behind it dropped.
    QCOMPARE(delivered, 2 * kFrames);
    for (int i = 0; i < copies.size(); i++) {
        const MAVLinkProtocol::FrameCopy& copy = copies[i];
        QCOMPARE(copy.link, copyLink);
        QCOMPARE(copy.source, i % 2 == 0 ? copierKey : behindKey);
        QCOMPARE(copy.firstLink, firstLink);
        QCOMPARE(copy.firstSource, firstKey);
    }
    _f->protocol.setCopyObserver(nullptr);
}

void MAVLinkReceiveTest::copyAfterATakenCopyNamesItsSender_data()
{
    QTest::addColumn<bool>("taken");    // the observer takes the first copy as the frame
    QTest::newRow("the first copy taken") << true;
    QTest::newRow("the first copy dropped") << false;
}

// A frame on link A, then copies of it on B and on C, each from a sender of its own. The
// copy on B the observer takes as the frame (what came on A went to nobody who wanted it):
// the copy on C is a copy of B's and names its sender; the frame is handed on twice in all,
// A's and B's, not a third time. A copy dropped leaves A's sender the one named.
void MAVLinkReceiveTest::copyAfterATakenCopyNamesItsSender()
{
    QFETCH(bool, taken);

    quint16 portA = 0;
    quint16 portB = 0;
    quint16 portC = 0;
    LinkInterface* a = _f->addListeningUdpLink("A", portA);
    LinkInterface* b = _f->addListeningUdpLink("B", portB);
    LinkInterface* c = _f->addListeningUdpLink("C", portC);
    QVERIFY(a && b && c);
    QUdpSocket first;
    QUdpSocket taker;
    QUdpSocket behind;
    QVERIFY(first.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(taker.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(behind.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint32 loopback = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    const quint64 firstKey = UDPLink::sourceKey(loopback, first.localPort());
    const quint64 takerKey = UDPLink::sourceKey(loopback, taker.localPort());
    const quint64 behindKey = UDPLink::sourceKey(loopback, behind.localPort());
    QVector<MAVLinkProtocol::FrameCopy> copies;
    _f->protocol.setCopyObserver([&copies, b, taken](const MAVLinkProtocol::FrameCopy& copy) {
        copies.append(copy);
        return taken && copy.link == b;
    });
    int delivered = 0;
    connect(&_f->protocol, &MAVLinkProtocol::messageReceived, this, [&delivered](LinkInterface*, mavlink_message_t) { delivered++; });

    constexpr int kFrames = 3;
    for (int i = 0; i < kFrames; i++) {
        const QByteArray frame = msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(30 + i), 1000 + i));
        // Each taken before the next is sent: the three arrive in this order.
        first.writeDatagram(frame, QHostAddress::LocalHost, portA);
        QTRY_COMPARE_WITH_TIMEOUT(delivered, (taken ? 2 : 1) * i + 1, 5000);
        taker.writeDatagram(frame, QHostAddress::LocalHost, portB);
        QTRY_COMPARE_WITH_TIMEOUT(copies.size(), 2 * i + 1, 5000);
        behind.writeDatagram(frame, QHostAddress::LocalHost, portC);
        QTRY_COMPARE_WITH_TIMEOUT(copies.size(), 2 * i + 2, 5000);
    }
    QCOMPARE(delivered, (taken ? 2 : 1) * kFrames);
    for (int i = 0; i < copies.size(); i++) {
        const MAVLinkProtocol::FrameCopy& copy = copies[i];
        const bool onB = i % 2 == 0;
        QCOMPARE(copy.link, onB ? b : c);
        QCOMPARE(copy.source, onB ? takerKey : behindKey);
        QCOMPARE(copy.firstLink, onB || !taken ? a : b);
        QCOMPARE(copy.firstSource, onB || !taken ? firstKey : takerKey);
    }
    _f->protocol.setCopyObserver(nullptr);
}

// Arrivals as tokens "<seq><variant>[:<component>]", all from system 1; the
// expected outcome per arrival as a string of 1 (delivered) and 0 (dropped).
void MAVLinkReceiveTest::sequenceRules_data()
{
    QTest::addColumn<QString>("arrivals");
    QTest::addColumn<QString>("delivered");
    QTest::newRow("first message never duplicate")        << "5a"                    << "1";
    QTest::newRow("in order")                             << "0a 1b 2c"              << "111";
    QTest::newRow("identical late copy dropped")          << "0a 1b 0a"              << "110";
    QTest::newRow("same seq other payload accepted")      << "0a 1b 0c"              << "111";
    QTest::newRow("next seq accepted though identical")   << "5a 4b 5a"              << "111";
    QTest::newRow("gap accepted, becomes last")           << "0a 10b 11c 10b"        << "1110";
    QTest::newRow("wrap 255 to 0")                        << "255a 0b 255a"          << "110";
    QTest::newRow("three kept per sequence")              << "0a 0b 0c 0a"           << "1110";
    QTest::newRow("oldest of four forgotten")             << "0a 0b 0c 0d 0a"        << "11111";
    QTest::newRow("other component not a duplicate")      << "0a 1b 0a:2"            << "111";
    QTest::newRow("other component duplicate of its own") << "0a:2 1b:2 0a:2 0a"     << "1101";
}

void MAVLinkReceiveTest::sequenceRules()
{
    QFETCH(QString, arrivals);
    QFETCH(QString, delivered);
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);

    const QStringList tokens = arrivals.split(' ');
    QCOMPARE(tokens.count(), delivered.size());
    QRegularExpression re(QStringLiteral("^(\\d+)([a-z])(?::(\\d+))?$"));
    for (int i = 0; i < tokens.count(); i++) {
        const auto match = re.match(tokens[i]);
        QVERIFY2(match.hasMatch(), qPrintable(tokens[i]));
        const int seq = match.captured(1).toInt();
        const int variant = match.captured(2).at(0).unicode() - 'a';
        const int comp = match.captured(3).isEmpty() ? 1 : match.captured(3).toInt();
        const int before = spy.count();
        _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(1, static_cast<uint8_t>(comp), static_cast<uint8_t>(seq), variant)));
        QVERIFY2(spy.count() == before + (delivered[i] == '1' ? 1 : 0),
                 qPrintable(QStringLiteral("arrival %1 (%2)").arg(i).arg(tokens[i])));
    }
}

// An autopilot that sends from two threads can put a packet on the wire after the one
// numbered next; a mission downloaded twice repeats its items byte for byte. Such a
// packet repeats, at its sequence number, one from a sequence wrap or more ago: that
// is new data, only a copy of a recent packet is a duplicate. So is one that comes after
// the sender was unheard for a while (a fade, its sequence running on meanwhile), though
// few packets were taken since the first.
void MAVLinkReceiveTest::copyFromAWrapAgoIsNewData_data()
{
    QTest::addColumn<int>("between");       // messages in order after the first copy
    QTest::addColumn<int>("fadeMsecs");     // then nothing heard for so long
    QTest::addColumn<bool>("delivered");    // the late, out-of-order copy
    QTest::newRow("copy right after")               << 1   << 0    << false;
    QTest::newRow("copy 100 messages later")        << 100 << 0    << false;
    QTest::newRow("copy after a wrap (300 later)")  << 300 << 0    << true;
    QTest::newRow("copy after two wraps")           << 600 << 0    << true;
    QTest::newRow("copy half a second later")       << 1   << 500  << false;
    QTest::newRow("after a fade of 3 s (a wrap unheard)") << 1 << 3000 << true;
}

void MAVLinkReceiveTest::copyFromAWrapAgoIsNewData()
{
    QFETCH(int, between);
    QFETCH(int, fadeMsecs);
    QFETCH(bool, delivered);
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray item = msgs::bytes(msgs::attitude(1, 1, 5, 0));
    _f->protocol.receiveBytes(link, item);
    // The other packets differ from the item, also where the sequence numbers wrap
    // back to 5.
    for (int i = 1; i <= between; i++) {
        _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(5 + i), 1 + i % 7)));
    }
    QCOMPARE(spy.count(), 1 + between);
    if (fadeMsecs > 0) {
        SteadyClock::setManual(true);
        SteadyClock::advance(fadeMsecs);
        SteadyClock::setManual(false);
    }

    // The item again, arriving out of order (its number is not the next one).
    _f->protocol.receiveBytes(link, item);
    QCOMPARE(spy.count(), 1 + between + (delivered ? 1 : 0));
    QCOMPARE(_f->protocol.duplicateMessageCount(link->mavlinkChannel()), delivered ? 0u : 1u);

    // A copy of what was just taken is a duplicate all the same.
    if (delivered) {
        _f->protocol.receiveBytes(link, item);
        QCOMPARE(spy.count(), 2 + between);
        QCOMPARE(_f->protocol.duplicateMessageCount(link->mavlinkChannel()), 1u);
    }
}

void MAVLinkReceiveTest::resetMetadataAcceptsSeenPacketsAgain()
{
    LinkInterface* link = _f->addUdpLink("A");
    LinkInterface* other = _f->addUdpLink("B");
    QVERIFY(link && other);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray a = msgs::bytes(msgs::attitude(1, 1, 0, 0));
    const QByteArray b = msgs::bytes(msgs::attitude(1, 1, 1, 1));
    _f->protocol.receiveBytes(link, a);
    _f->protocol.receiveBytes(link, b);
    _f->protocol.receiveBytes(link, a);
    _f->protocol.receiveBytes(other, b);
    QCOMPARE(spy.count(), 2);
    QVERIFY(link->decodedFirstMavlinkPacket());

    _f->protocol.resetMetadataForLink(link);
    QCOMPARE(_f->protocol.receivedMessageCount(link->mavlinkChannel()), 0u);
    QCOMPARE(_f->protocol.duplicateMessageCount(link->mavlinkChannel()), 0u);
    QCOMPARE(_f->protocol.duplicateMessageCount(other->mavlinkChannel()), 1u);
    QVERIFY(!link->decodedFirstMavlinkPacket());

    // The table is shared: the copy over the other link is taken again too.
    _f->protocol.receiveBytes(link, a);
    _f->protocol.receiveBytes(other, b);
    QCOMPARE(spy.count(), 4);
}

// Every (system, component) pair there is, one frame each, with the real vehicle's
// traffic in between: the table stays within its limit, the heap does not grow by
// the ~220 KB per pair that whole kept frames would cost, and the vehicle's
// duplicates are still dropped afterwards.
void MAVLinkReceiveTest::componentStormLeavesTableBounded()
{
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    int delivered = 0;
    connect(&_f->protocol, &MAVLinkProtocol::messageReceived, this, [&delivered]() { delivered++; });
    const size_t heapBefore = mallinfo2().uordblks;

    uint8_t vehicleSeq = 0;
    for (int key = 0; key < 65536; key++) {
        const uint8_t sys = static_cast<uint8_t>(key >> 8);
        const uint8_t comp = static_cast<uint8_t>(key & 0xff);
        if (sys == 1 && comp == 1) {
            continue;
        }
        _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(sys, comp, 0, 0)));
        if (key % 64 == 0) {
            _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(1, 1, vehicleSeq++, 0)));
        }
    }
    QVERIFY(_f->protocol.componentTableSize() <= MAVLinkProtocol::kMaxComponents);
    const double grownMB = (static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapBefore)) / (1024.0 * 1024.0);
    QVERIFY2(grownMB < 16.0, qPrintable(QStringLiteral("heap grew by %1 MB").arg(grownMB)));

    // A late copy of one of the vehicle's frames is still known.
    const int before = delivered;
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(vehicleSeq - 3), 0)));
    QCOMPARE(delivered, before);
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(1, 1, vehicleSeq, 0)));
    QCOMPARE(delivered, before + 1);
}

void MAVLinkReceiveTest::silentComponentsAreForgotten()
{
    _f->protocol.setComponentTableLimits(MAVLinkProtocol::kMaxComponents, 200);
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray a = msgs::bytes(msgs::attitude(1, 1, 0, 0));
    _f->protocol.receiveBytes(link, a);
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(1, 1, 1, 1)));
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(2, 1, 0, 0)));
    _f->protocol.receiveBytes(link, a);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(_f->protocol.componentTableSize(), 2);

    // Both fall silent; the next message of a third component sweeps them out.
    QTest::qWait(400);
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(3, 1, 0, 0)));
    QCOMPARE(_f->protocol.componentTableSize(), 1);
    QCOMPARE(spy.count(), 4);
    // A forgotten component starts afresh: its first message is never a duplicate.
    _f->protocol.receiveBytes(link, a);
    QCOMPARE(spy.count(), 5);
}

void MAVLinkReceiveTest::fullTableMakesRoomFromLongestSilent()
{
    _f->protocol.setComponentTableLimits(2, 60 * 1000);
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray a0 = msgs::bytes(msgs::attitude(1, 1, 0, 0));
    const QByteArray b0 = msgs::bytes(msgs::attitude(2, 1, 0, 0));
    _f->protocol.receiveBytes(link, a0);
    QTest::qWait(5);
    _f->protocol.receiveBytes(link, b0);
    QTest::qWait(5);
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(1, 1, 1, 1)));     // A heard again
    QTest::qWait(5);
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(3, 1, 0, 0)));     // C takes B's place
    QCOMPARE(spy.count(), 4);
    QCOMPARE(_f->protocol.componentTableSize(), 2);

    _f->protocol.receiveBytes(link, a0);    // A kept: its late copy is dropped
    QCOMPARE(spy.count(), 4);
    _f->protocol.receiveBytes(link, b0);    // B was forgotten: taken as new
    QCOMPARE(spy.count(), 5);
}

namespace {
int g_switchLines = 0;
QtMessageHandler g_previousHandler = nullptr;
void countSwitchLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("Switching outbound to mavlink 2.0 due to incoming mavlink 2.0 packet:"))) {
        g_switchLines++;
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}
}

void MAVLinkReceiveTest::mavlink2Switch_data()
{
    QTest::addColumn<int>("startVersion");
    QTest::addColumn<QString>("packets");       // versions of the packets on link A, in order
    QTest::addColumn<bool>("expectV2");
    QTest::addColumn<int>("expectLines");
    QTest::newRow("v2 first packet switches all")        << 100 << "2"   << true  << 1;
    QTest::newRow("v1 first packet changes nothing")     << 100 << "1"   << false << 0;
    QTest::newRow("only first packet counts")            << 100 << "12"  << false << 0;
    QTest::newRow("already v2: no switch line")          << 200 << "2"   << true  << 0;
    QTest::newRow("v1 packets never switch back")        << 200 << "21"  << true  << 0;
    QTest::newRow("later v2 packets switch once")        << 100 << "222" << true  << 1;
}

void MAVLinkReceiveTest::mavlink2Switch()
{
    QFETCH(int, startVersion);
    QFETCH(QString, packets);
    QFETCH(bool, expectV2);
    QFETCH(int, expectLines);

    LinkInterface* a = _f->addUdpLink("A");
    LinkInterface* b = _f->addUdpLink("B");
    QVERIFY(a && b);
    _f->protocol.setVersion(static_cast<unsigned>(startVersion));
    const bool startV1 = startVersion < 200;
    QCOMPARE((mavlink_get_channel_status(a->mavlinkChannel())->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1) != 0, startV1);
    QCOMPARE((mavlink_get_channel_status(b->mavlinkChannel())->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1) != 0, startV1);

    g_switchLines = 0;
    g_previousHandler = qInstallMessageHandler(countSwitchLines);
    for (int i = 0; i < packets.size(); i++) {
        _f->protocol.receiveBytes(a, msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(i), i, packets[i] == '1')));
    }
    qInstallMessageHandler(g_previousHandler);

    for (LinkInterface* link : {a, b}) {
        const bool sendsV1 = mavlink_get_channel_status(link->mavlinkChannel())->flags & MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
        QCOMPARE(sendsV1, !expectV2);
    }
    QCOMPARE(_f->protocol.getCurrentVersion() >= 200, expectV2);
    QCOMPARE(g_switchLines, expectLines);
}

void MAVLinkReceiveTest::statisticsAtThe32ndMessage()
{
    LinkInterface* a = _f->addUdpLink("A");
    LinkInterface* b = _f->addUdpLink("B");
    QVERIFY(a && b);
    QSignalSpy stats(&_f->protocol, &MAVLinkProtocol::mavlinkMessageStatus);

    // B: three messages of system 2, and a copy of one of A's.
    const QByteArray shared = msgs::bytes(msgs::attitude(1, 1, 0, 0));
    _f->protocol.receiveBytes(a, shared);
    for (int i = 0; i < 3; i++) {
        _f->protocol.receiveBytes(b, msgs::bytes(msgs::attitude(2, 1, static_cast<uint8_t>(i), i)));
    }
    _f->protocol.receiveBytes(b, shared);
    for (int i = 1; i < 31; i++) {
        _f->protocol.receiveBytes(a, msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(i), i)));
    }
    QCOMPARE(_f->protocol.receivedMessageCount(a->mavlinkChannel()), 31u);
    QCOMPARE(stats.count(), 0);

    _f->protocol.receiveBytes(a, msgs::bytes(msgs::attitude(3, 1, 0, 99)));
    QCOMPARE(stats.count(), 1);
    QCOMPARE(stats[0][0].toInt(), 3);
    QCOMPARE(stats[0][1].toString(), QStringLiteral("32, 3"));
    QCOMPARE(stats[0][2].toString(), QStringLiteral("0, 1"));

    for (int i = 1; i < 32; i++) {
        _f->protocol.receiveBytes(a, msgs::bytes(msgs::attitude(3, 1, static_cast<uint8_t>(i), i)));
    }
    QCOMPARE(stats.count(), 1);
    _f->protocol.receiveBytes(a, msgs::bytes(msgs::attitude(3, 1, 32, 32)));
    QCOMPARE(stats.count(), 2);
    QCOMPARE(stats[1][1].toString(), QStringLiteral("64, 3"));
}

void MAVLinkReceiveTest::duplicateAs32ndMessageEmitsNoStatistics()
{
    LinkInterface* a = _f->addUdpLink("A");
    QVERIFY(a);
    QSignalSpy stats(&_f->protocol, &MAVLinkProtocol::mavlinkMessageStatus);
    for (int i = 0; i < 31; i++) {
        _f->protocol.receiveBytes(a, msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(i), i)));
    }
    _f->protocol.receiveBytes(a, msgs::bytes(msgs::attitude(1, 1, 3, 3)));   // copy of the 4th
    QCOMPARE(_f->protocol.receivedMessageCount(a->mavlinkChannel()), 32u);
    QCOMPARE(stats.count(), 0);
}

void MAVLinkReceiveTest::heartbeatAnnouncements_data()
{
    QTest::addColumn<int>("kind");      // 0 heartbeat, 1 HIGH_LATENCY2, 2 HIGH_LATENCY
    QTest::addColumn<int>("compId");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("appsSeen");
    QTest::newRow("heartbeat autopilot")   << 0 << 1   << true  << false;
    QTest::newRow("heartbeat apps comp")   << 0 << 40  << true  << true;
    QTest::newRow("high latency 2")        << 1 << 1   << true  << false;
    QTest::newRow("high latency 2 comp40") << 1 << 40  << true  << false;
    QTest::newRow("high latency (old)")    << 2 << 1   << false << false;
}

void MAVLinkReceiveTest::heartbeatAnnouncements()
{
    QFETCH(int, kind);
    QFETCH(int, compId);
    QFETCH(bool, announced);
    QFETCH(bool, appsSeen);
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QSignalSpy info(&_f->protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    QSignalSpy received(&_f->protocol, &MAVLinkProtocol::messageReceived);

    mavlink_message_t m;
    memset(&m, 0, sizeof(m));
    const uint8_t comp = static_cast<uint8_t>(compId);
    if (kind == 0) {
        m = msgs::heartbeat(7, comp, 0, false, 0, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_FIXED_WING);
    } else if (kind == 1) {
        mavlink_high_latency2_t hl;
        memset(&hl, 0, sizeof(hl));
        hl.type = MAV_TYPE_FIXED_WING;
        hl.autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
        hl.latitude = 473977420;
        mavlink_msg_high_latency2_encode_chan(7, comp, MAVLINK_COMM_0, &m, &hl);
        FakeVehicle::finalize(m, 7, comp, 0, false);
    } else {
        mavlink_high_latency_t hl;
        memset(&hl, 0, sizeof(hl));
        hl.base_mode = 1;
        mavlink_msg_high_latency_encode_chan(7, comp, MAVLINK_COMM_0, &m, &hl);
        FakeVehicle::finalize(m, 7, comp, 0, false);
    }
    _f->protocol.receiveBytes(link, msgs::bytes(m));

    QCOMPARE(received.count(), 1);
    QCOMPARE(info.count(), announced ? 1 : 0);
    if (announced) {
        QCOMPARE(info[0][0].value<LinkInterface*>(), link);
        QCOMPARE(info[0][1].toInt(), 7);
        QCOMPARE(info[0][2].toInt(), compId);
        QCOMPARE(info[0][3].toInt(), static_cast<int>(MAV_AUTOPILOT_ARDUPILOTMEGA));
        QCOMPARE(info[0][4].toInt(), static_cast<int>(MAV_TYPE_FIXED_WING));
    }
    QCOMPARE(_f->protocol.appsComponentSeen(), appsSeen);
}

void MAVLinkReceiveTest::heartbeatInfoBeforeMessageReceived()
{
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QStringList order;
    connect(&_f->protocol, &MAVLinkProtocol::vehicleHeartbeatInfo, this, [&order]() { order << "info"; });
    connect(&_f->protocol, &MAVLinkProtocol::messageReceived, this, [&order](LinkInterface*, mavlink_message_t m) {
        order << QStringLiteral("message %1").arg(m.msgid);
    });
    // A short (MAVLink 2 trimmed) heartbeat: missing payload bytes read as zero.
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::heartbeat(1, 1, 0, false, 0, MAV_AUTOPILOT_GENERIC, MAV_TYPE_GENERIC)));
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(1, 1, 1, 0)));
    QCOMPARE(order, QStringList({ "info", "message 0", "message 30" }));
}

void MAVLinkReceiveTest::bytesOfLinkNotHeldAreDropped()
{
    LinkInterface* kept = _f->addUdpLink("kept");
    LinkInterface* removed = _f->addUdpLink("removed");
    QVERIFY(kept && removed);
    SharedLinkInterfacePtr stillAlive = _f->linkManager.sharedLinkInterfacePointerForLink(removed);
    const int removedChannel = removed->mavlinkChannel();
    _f->linkManager.disconnectLink(removed);
    QVERIFY(!_f->linkManager.containsLink(removed));

    // A link that was never added to the manager.
    QSharedPointer<LinkConfiguration> config(new UDPConfiguration(QStringLiteral("stray")));
    UDPLink* stray = new UDPLink(config);

    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);
    const QByteArray frame = msgs::bytes(msgs::heartbeat(1, 1, 0));
    _f->protocol.receiveBytes(removed, frame);
    _f->protocol.receiveBytes(stray, frame);
    _f->protocol.receiveBytes(nullptr, frame);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(_f->protocol.receivedMessageCount(removedChannel), 0u);
    // Nothing was parsed: the same bytes are a new message on a held link.
    _f->protocol.receiveBytes(kept, frame);
    QCOMPARE(spy.count(), 1);
    delete stray;
}

void MAVLinkReceiveTest::damagedFrameDroppedNextOneParsed()
{
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);
    QByteArray bad = msgs::bytes(msgs::attitude(1, 1, 0, 1));
    bad[14] = static_cast<char>(bad[14] ^ 0x5A);
    const uint8_t errorsBefore = mavlink_get_channel_status(link->mavlinkChannel())->parse_error;
    _f->protocol.receiveBytes(link, QByteArray("noise") + bad + msgs::bytes(msgs::attitude(1, 1, 1, 2)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][1].value<mavlink_message_t>().seq, 1);
    QCOMPARE(static_cast<uint8_t>(mavlink_get_channel_status(link->mavlinkChannel())->parse_error - errorsBefore), 1);
}

void MAVLinkReceiveTest::signedFrameAcceptedWithItsSignature()
{
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);
    const QByteArray signature = QByteArray::fromHex("01020304050607080910111213");
    const QByteArray frame = FakeVehicle::signedFrame(msgs::attitude(1, 1, 0, 3), signature);
    QVERIFY(!frame.isEmpty());
    _f->protocol.receiveBytes(link, frame);
    QCOMPARE(spy.count(), 1);
    const mavlink_message_t m = spy[0][1].value<mavlink_message_t>();
    QVERIFY(m.incompat_flags & MAVLINK_IFLAG_SIGNED);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(m.signature), MAVLINK_SIGNATURE_BLOCK_LEN), signature);
    QCOMPARE(msgs::bytes(m), frame);
}

void MAVLinkReceiveTest::forwardingWithoutForwardingLinkIsQuiet()
{
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    _f->host.forward = true;
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::heartbeat(1, 1, 0)));
    QCOMPARE(spy.count(), 1);
    QVERIFY(!_f->linkManager.mavlinkForwardingLink());
}

void MAVLinkReceiveTest::forwardingWritesFramesToForwardingLink()
{
    QUdpSocket sink;
    QVERIFY(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LinkInterface* link = _f->addUdpLink("A");
    LinkInterface* forwarding = _f->addUdpLink(QString::fromLatin1(LinkManager::_mavlinkForwardingLinkName), sink.localPort());
    QVERIFY(link && forwarding);
    QCOMPARE(_f->linkManager.mavlinkForwardingLink().data(), forwarding);

    const QByteArray first  = msgs::bytes(msgs::attitude(9, 3, 42, 1));
    const QByteArray second = msgs::bytes(msgs::attitude(9, 3, 43, 2));

    _f->host.forward = false;
    _f->protocol.receiveBytes(link, first);
    _f->host.forward = true;
    _f->protocol.receiveBytes(link, second);
    _f->protocol.receiveBytes(link, second);     // duplicate: not forwarded

    // Own ids and sequence number of the message, bytes as received.
    QCOMPARE(collectDatagrams(sink, second.size()).toHex(), second.toHex());
}

void MAVLinkReceiveTest::standardMessageParsedAndForwardedWithNeighbours_data()
{
    QTest::addColumn<int>("msgid");
    const std::pair<const char*, int> cases[] = {
        {"HIGHRES_IMU", MAVLINK_MSG_ID_HIGHRES_IMU},
        {"ODOMETRY", MAVLINK_MSG_ID_ODOMETRY},
        {"ESC_STATUS", MAVLINK_MSG_ID_ESC_STATUS},
        {"ESC_INFO", MAVLINK_MSG_ID_ESC_INFO},
        {"OPTICAL_FLOW_RAD", MAVLINK_MSG_ID_OPTICAL_FLOW_RAD},
        {"UTM_GLOBAL_POSITION", MAVLINK_MSG_ID_UTM_GLOBAL_POSITION},
        {"GLOBAL_POSITION_INT_COV", MAVLINK_MSG_ID_GLOBAL_POSITION_INT_COV},
        {"HIL_SENSOR", MAVLINK_MSG_ID_HIL_SENSOR},
        {"HIL_STATE_QUATERNION", MAVLINK_MSG_ID_HIL_STATE_QUATERNION},
        {"LINK_NODE_STATUS", MAVLINK_MSG_ID_LINK_NODE_STATUS},
        {"WHEEL_DISTANCE", MAVLINK_MSG_ID_WHEEL_DISTANCE},
        {"HYGROMETER_SENSOR", MAVLINK_MSG_ID_HYGROMETER_SENSOR},
    };
    for (const auto& c : cases) {
        QTest::newRow(c.first) << c.second;
    }
}

// A vehicle's estimator, ESC and simulation messages reach the receivers and the
// forwarding link like any other, and the frames around them are unharmed. The frame
// is chosen to end in a MAVLink 2 start byte: were its id unknown, the parser would
// take that byte for the start of a frame and lose the following one.
void MAVLinkReceiveTest::standardMessageParsedAndForwardedWithNeighbours()
{
    QFETCH(int, msgid);
    const mavlink_msg_entry_t* entry = mavlink_get_msg_entry(static_cast<uint32_t>(msgid));
    QVERIFY(entry);

    mavlink_message_t middle;
    bool found = false;
    for (int variant = 0; variant < 4096 && !found; ++variant) {
        memset(&middle, 0, sizeof(middle));
        auto* payload = reinterpret_cast<uint8_t*>(_MAV_PAYLOAD_NON_CONST(&middle));
        for (int i = 0; i < entry->max_msg_len; ++i) {
            payload[i] = static_cast<uint8_t>(1 + (variant * 31 + i * 7) % 251);
        }
        middle.msgid = static_cast<uint32_t>(msgid);
        FakeVehicle::finalize(middle, 9, 3, static_cast<uint8_t>(43 + variant), false);
        found = middle.ck[1] == MAVLINK_STX;
    }
    QVERIFY(found);
    QCOMPARE(static_cast<int>(middle.len), static_cast<int>(entry->max_msg_len));

    QUdpSocket sink;
    QVERIFY(sink.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LinkInterface* link = _f->addUdpLink("A");
    LinkInterface* forwarding = _f->addUdpLink(QString::fromLatin1(LinkManager::_mavlinkForwardingLinkName), sink.localPort());
    QVERIFY(link && forwarding);
    _f->host.forward = true;
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);

    const QByteArray before = msgs::bytes(msgs::attitude(9, 1, 42, 1));
    const QByteArray frame  = msgs::bytes(middle);
    const QByteArray after  = msgs::bytes(msgs::attitude(9, 1, 44, 2));
    _f->protocol.receiveBytes(link, before + frame + after);

    QCOMPARE(spy.count(), 3);
    QCOMPARE(static_cast<int>(spy[0][1].value<mavlink_message_t>().msgid), MAVLINK_MSG_ID_ATTITUDE);
    const mavlink_message_t got = spy[1][1].value<mavlink_message_t>();
    QCOMPARE(static_cast<int>(got.msgid), msgid);
    QCOMPARE(msgs::bytes(got).toHex(), frame.toHex());
    QCOMPARE(static_cast<int>(spy[2][1].value<mavlink_message_t>().msgid), MAVLINK_MSG_ID_ATTITUDE);
    QCOMPARE(msgs::bytes(spy[2][1].value<mavlink_message_t>()).toHex(), after.toHex());

    const QByteArray expected = before + frame + after;
    QCOMPARE(collectDatagrams(sink, expected.size()).toHex(), expected.toHex());
}

void MAVLinkReceiveTest::receiverRemovingLinkStopsParsing()
{
    LinkInterface* link = _f->addUdpLink("A");
    QVERIFY(link);
    int seen = 0;
    connect(&_f->protocol, &MAVLinkProtocol::messageReceived, this, [this, &seen](LinkInterface* l, mavlink_message_t) {
        seen++;
        _f->linkManager.disconnectLink(l);
    });
    _f->protocol.receiveBytes(link, msgs::bytes(msgs::attitude(1, 1, 0, 0)) + msgs::bytes(msgs::attitude(1, 1, 1, 1)));
    QCOMPARE(seen, 1);
}

void MAVLinkReceiveTest::realUdpTrafficFromFakeVehicle()
{
    FakeVehicle vehicle(1, 1);
    const int a = vehicle.addUdpTransport();
    const int b = vehicle.addUdpTransport();
    QVERIFY(a >= 0 && b >= 0);
    LinkInterface* linkA = _f->addUdpLink("A", vehicle.udpLocalPort(a));
    LinkInterface* linkB = _f->addUdpLink("B", vehicle.udpLocalPort(b));
    QVERIFY(linkA && linkB);

    // The station speaks first so that the vehicle learns where to send.
    mavlink_message_t gcs;
    for (LinkInterface* link : {linkA, linkB}) {
        mavlink_msg_heartbeat_pack_chan(255, 190, link->mavlinkChannel(), &gcs, MAV_TYPE_GCS, MAV_AUTOPILOT_INVALID, 0, 0, 0);
        QVERIFY(_f->protocol.sendMessageOnLink(link, gcs));
    }
    QTRY_COMPARE_WITH_TIMEOUT(vehicle.messageCount(MAVLINK_MSG_ID_HEARTBEAT), 2, 5000);

    QSignalSpy info(&_f->protocol, &MAVLinkProtocol::vehicleHeartbeatInfo);
    QSignalSpy received(&_f->protocol, &MAVLinkProtocol::messageReceived);
    vehicle.startHeartbeats(50);
    vehicle.playScript({ vehicle.heartbeat(), vehicle.heartbeat() }, 10);
    QTRY_VERIFY_WITH_TIMEOUT(info.count() >= 5, 5000);
    vehicle.stopHeartbeats();
    QTest::qWait(200);
    // Every packet went out on both transports; each reached the station once.
    QCOMPARE(received.count(), info.count());
    const quint64 dupA = _f->protocol.duplicateMessageCount(linkA->mavlinkChannel());
    const quint64 dupB = _f->protocol.duplicateMessageCount(linkB->mavlinkChannel());
    QCOMPARE(dupA + dupB, static_cast<quint64>(received.count()));
}

// Over a real UDP link: a stranger on another port sends the start of a long
// MAVLink 2 frame between each two datagrams of the vehicle. The vehicle's frames
// must all arrive; a frame the vehicle itself splits over two datagrams is still
// put together.
void MAVLinkReceiveTest::otherSenderNeverContinuesAFrame_data()
{
    QTest::addColumn<bool>("stranger");
    QTest::addColumn<bool>("vehicleSplitsFrames");
    QTest::newRow("stranger's frame starts in between")            << true  << false;
    QTest::newRow("stranger in between, vehicle splits its frames") << true  << true;
    QTest::newRow("vehicle splits its frames")                     << false << true;
}

void MAVLinkReceiveTest::otherSenderNeverContinuesAFrame()
{
    QFETCH(bool, stranger);
    QFETCH(bool, vehicleSplitsFrames);
    quint16 port = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.localPort();
    }
    auto* config = new UDPConfiguration(QStringLiteral("shared"));
    config->setLocalPort(port);
    config->setDynamic(true);
    QSharedPointer<LinkConfiguration> shared = _f->linkManager.addConfiguration(config);
    LinkInterface* link = _f->linkManager.createConnectedLink(shared);
    QVERIFY(link);
    QTRY_VERIFY_WITH_TIMEOUT(link->isConnected(), 5000);
    int delivered = 0;
    connect(&_f->protocol, &MAVLinkProtocol::messageReceived, this, [&delivered](LinkInterface*, const mavlink_message_t& m) {
        if (m.sysid == 1) {
            delivered++;
        }
    });

    QUdpSocket vehicle;
    QUdpSocket other;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(other.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray header = QByteArray::fromHex("FDFF00000701011E0000");
    constexpr int kFrames = 200;
    for (int i = 0; i < kFrames; i++) {
        const QByteArray frame = msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(i), i));
        if (stranger) {
            other.writeDatagram(header, QHostAddress::LocalHost, port);
        }
        if (vehicleSplitsFrames) {
            vehicle.writeDatagram(frame.left(7), QHostAddress::LocalHost, port);
            vehicle.writeDatagram(frame.mid(7), QHostAddress::LocalHost, port);
        } else {
            vehicle.writeDatagram(frame, QHostAddress::LocalHost, port);
        }
        if (i % 20 == 0) {
            QTest::qWait(1);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(delivered, kFrames, 5000);
    QTest::qWait(100);
    QCOMPARE(delivered, kFrames);
}

// Over a real UDP link: a vehicle speaks all the while, a path copies each of its frames
// three frames late, and 300 other senders on other ports send one frame each, more
// than the table of senders holds. The senders heard longest ago make room: every copy
// is still told as a copy of the vehicle's own frame, never of a sender that took the
// vehicle's place in the table.
void MAVLinkReceiveTest::oldestSenderMakesRoomInTheTableOfSenders()
{
    quint16 port = 0;
    LinkInterface* link = _f->addListeningUdpLink("shared", port);
    QVERIFY(link);

    QUdpSocket vehicle;
    QUdpSocket path;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(path.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint32 loopback = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    const quint64 vehicleKey = UDPLink::sourceKey(loopback, vehicle.localPort());
    const quint64 pathKey = UDPLink::sourceKey(loopback, path.localPort());
    QVector<MAVLinkProtocol::FrameCopy> copies;
    _f->protocol.setCopyObserver([&copies](const MAVLinkProtocol::FrameCopy& copy) {
        copies.append(copy);
        return false;
    });

    constexpr int kStrangers = 300;
    constexpr int kLag = 3;
    std::vector<std::unique_ptr<QUdpSocket>> strangers;
    QVector<QByteArray> frames;
    for (int i = 0; i < kStrangers; i++) {
        strangers.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(strangers.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
        strangers.back()->writeDatagram(msgs::bytes(msgs::heartbeat(static_cast<uint8_t>(2 + i % 200), static_cast<uint8_t>(1 + i / 200), 0)),
                                        QHostAddress::LocalHost, port);
        frames.append(msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(i), i)));
        vehicle.writeDatagram(frames.last(), QHostAddress::LocalHost, port);
        if (i >= kLag) {
            path.writeDatagram(frames[i - kLag], QHostAddress::LocalHost, port);
            // Taken in step: the copy comes last of the three.
            QTRY_COMPARE_WITH_TIMEOUT(copies.size(), i - kLag + 1, 5000);
        }
    }
    QCOMPARE(copies.size(), kStrangers - kLag);
    for (const MAVLinkProtocol::FrameCopy& copy : copies) {
        QCOMPARE(copy.link, link);
        QCOMPARE(copy.source, pathKey);
        QCOMPARE(copy.firstLink, link);
        QCOMPARE(copy.firstSource, vehicleKey);
    }
    _f->protocol.setCopyObserver(nullptr);
}

// Over real UDP links: the vehicle's frame, then a frame of another aircraft with its system
// id, numbered by its own sequence just before the vehicle's, then a copier's copy of the
// vehicle's frame. That the copy's number follows the other aircraft's says nothing of the
// copy: it is dropped as one, and told as a copy of the vehicle's frame.
void MAVLinkReceiveTest::copyAfterAnotherSendersFrameNumberedBeforeIt_data()
{
    QTest::addColumn<bool>("strangerOnSecondLink");
    QTest::addColumn<int>("strangerSeq");   // the vehicle's frame is numbered 40
    QTest::newRow("numbered just before, on the vehicle's link") << false << 39;
    QTest::newRow("numbered just before, on a second link") << true << 39;
    QTest::newRow("numbered elsewhere") << false << 12;
}

void MAVLinkReceiveTest::copyAfterAnotherSendersFrameNumberedBeforeIt()
{
    QFETCH(bool, strangerOnSecondLink);
    QFETCH(int, strangerSeq);
    quint16 port = 0;
    quint16 secondPort = 0;
    LinkInterface* link = _f->addListeningUdpLink("A", port);
    LinkInterface* second = _f->addListeningUdpLink("B", secondPort);
    QVERIFY(link && second);

    QUdpSocket vehicle;
    QUdpSocket stranger;
    QUdpSocket copier;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(copier.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint32 loopback = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    QVector<MAVLinkProtocol::FrameCopy> copies;
    _f->protocol.setCopyObserver([&copies](const MAVLinkProtocol::FrameCopy& copy) {
        copies.append(copy);
        return false;
    });
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);
    const auto parsed = [this, link, second] {
        return _f->protocol.receivedMessageCount(link->mavlinkChannel()) + _f->protocol.receivedMessageCount(second->mavlinkChannel());
    };

    const QByteArray frame = msgs::bytes(msgs::attitude(1, 1, 40, 7));
    vehicle.writeDatagram(frame, QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(parsed(), 1u, 5000);
    stranger.writeDatagram(msgs::bytes(msgs::attitude(1, 1, static_cast<uint8_t>(strangerSeq), 3)), QHostAddress::LocalHost,
                           strangerOnSecondLink ? secondPort : port);
    QTRY_COMPARE_WITH_TIMEOUT(parsed(), 2u, 5000);
    copier.writeDatagram(frame, QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(parsed(), 3u, 5000);

    QCOMPARE(spy.count(), 2);
    QCOMPARE(_f->protocol.duplicateMessageCount(link->mavlinkChannel()), 1u);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies[0].link, link);
    QCOMPARE(copies[0].source, UDPLink::sourceKey(loopback, copier.localPort()));
    QCOMPARE(copies[0].firstLink, link);
    QCOMPARE(copies[0].firstSource, UDPLink::sourceKey(loopback, vehicle.localPort()));
    _f->protocol.setCopyObserver(nullptr);
}

// The aircraft's frames numbered 38 to 41, each of another kind or text: what a lost
// frame leaves for a copier to bring.
static mavlink_message_t lostFrameCase(uint8_t seq)
{
    mavlink_message_t m;
    memset(&m, 0, sizeof(m));
    if (seq == 40) {
        mavlink_msg_command_ack_pack_chan(1, 1, MAVLINK_COMM_0, &m, MAV_CMD_COMPONENT_ARM_DISARM, MAV_RESULT_ACCEPTED, 0, 0, 255, 190);
    } else {
        char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN] = {};
        qstrncpy(text, qPrintable(QStringLiteral("Frame %1").arg(seq)), sizeof(text));
        mavlink_msg_statustext_pack_chan(1, 1, MAVLINK_COMM_0, &m, MAV_SEVERITY_INFO, text, 0, 0);
    }
    FakeVehicle::finalize(m, 1, 1, seq, false);
    return m;
}

void MAVLinkReceiveTest::copierBringsAFrameTheVehicleLost_data()
{
    // V: the vehicle, whose 39 is lost on its way; C: a path that carries each of its
    // frames. Each of the aircraft's frames is handed on once, whoever brings it first.
    QTest::addColumn<QString>("arrivals");
    QTest::addColumn<bool>("copierOnSecondLink");
    QTest::newRow("copier just behind, brings 39 before 40") << "V38 C38 C39 V40 C40" << false;
    QTest::newRow("copier ahead from 39") << "V38 C38 C39 C40 V40" << false;
    QTest::newRow("copier a frame behind") << "V38 C38 V40 C39 C40" << false;
    QTest::newRow("copier a frame behind, on a second link") << "V38 C38 V40 C39 C40" << true;
    QTest::newRow("copier two frames behind") << "V38 V40 C38 C39 C40" << false;
    QTest::newRow("copier two frames behind, on a second link") << "V38 V40 C38 C39 C40" << true;
    QTest::newRow("copier behind, the vehicle going on") << "V38 V40 C38 V41 C39 C40 C41" << false;
    QTest::newRow("copier behind, catching up") << "V38 V40 C38 C39 C40 C41 V41" << false;
}

void MAVLinkReceiveTest::copierBringsAFrameTheVehicleLost()
{
    QFETCH(QString, arrivals);
    QFETCH(bool, copierOnSecondLink);
    quint16 port = 0;
    quint16 secondPort = 0;
    LinkInterface* link = _f->addListeningUdpLink("A", port);
    LinkInterface* second = _f->addListeningUdpLink("B", secondPort);
    QVERIFY(link && second);

    QUdpSocket vehicle;
    QUdpSocket copier;
    QVERIFY(vehicle.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QVERIFY(copier.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QSignalSpy spy(&_f->protocol, &MAVLinkProtocol::messageReceived);
    const auto parsed = [this, link, second] {
        return _f->protocol.receivedMessageCount(link->mavlinkChannel()) + _f->protocol.receivedMessageCount(second->mavlinkChannel());
    };

    const QStringList tokens = arrivals.split(' ');
    QSet<int> sent;
    for (int i = 0; i < tokens.count(); i++) {
        const bool fromCopier = tokens[i].startsWith('C');
        const uint8_t seq = static_cast<uint8_t>(tokens[i].mid(1).toInt());
        sent.insert(seq);
        QUdpSocket& from = fromCopier ? copier : vehicle;
        from.writeDatagram(msgs::bytes(lostFrameCase(seq)), QHostAddress::LocalHost, fromCopier && copierOnSecondLink ? secondPort : port);
        QTRY_COMPARE_WITH_TIMEOUT(parsed(), quint64(i + 1), 5000);
    }

    QMap<int, int> handed;
    for (const QList<QVariant>& arguments : qAsConst(spy)) {
        const mavlink_message_t m = arguments[1].value<mavlink_message_t>();
        handed[m.seq]++;
        QCOMPARE(msgs::bytes(m), msgs::bytes(lostFrameCase(m.seq)));
    }
    for (int seq : qAsConst(sent)) {
        QVERIFY2(handed.value(seq) == 1, qPrintable(QStringLiteral("frame %1 handed on %2 times").arg(seq).arg(handed.value(seq))));
    }
    QCOMPARE(spy.count(), sent.count());
}

QTEST_GUILESS_MAIN(MAVLinkReceiveTest)
#include "tst_MAVLinkReceive.moc"
