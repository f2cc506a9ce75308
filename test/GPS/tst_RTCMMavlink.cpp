/*
 * Drives RTCMMavlink with byte blocks of chosen lengths and checks the GPS_RTCM_DATA messages that
 * arrive on the link. init() gives every test, and every data row, its own VehicleFixture;
 * connect() needs it and returns once the vehicle is known, so a receiver is in place before data
 * is forwarded. rtcmPieces() goes through the whole receive log of the fake again on every call,
 * so the tests can poll it until the expected count is reached.
 */
#include "VehicleTestSupport.h"

#include <QtConcurrent/QtConcurrent>

#include "RTCMMavlink.h"

// The RTCM forwarder against fake vehicles on UDP loopback links: what each
// vehicle receives is read back from the wire and put together again.
class RTCMMavlinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fragments_data();
    void fragments();
    void sequenceIdWraps();
    void everyVehicleGetsItsCopy();
    void noVehicleNoTraffic();
    void callsFromAnotherThreadKeepTheirOrder();

private:
    struct Piece {
        uint8_t flags;
        QByteArray data;
    };
    static QList<Piece> rtcmPieces(const FakeVehicle& fake);
    Vehicle* connect(FakeVehicle& fake, const QString& name);

    VehicleFixture* _f = nullptr;
};

void RTCMMavlinkTest::init()
{
    _f = new VehicleFixture();
}

void RTCMMavlinkTest::cleanup()
{
    delete _f;
    _f = nullptr;
}

// Returns copies of the payloads, cut to the len the message declares, in the order of
// receivedMessages(). A message from another component id is logged and left out, so it shows up
// as a missing piece.
QList<RTCMMavlinkTest::Piece> RTCMMavlinkTest::rtcmPieces(const FakeVehicle& fake)
{
    QList<Piece> pieces;
    for (const mavlink_message_t& m : fake.receivedMessages()) {
        if (m.msgid != MAVLINK_MSG_ID_GPS_RTCM_DATA) {
            continue;
        }
        mavlink_gps_rtcm_data_t rtcm;
        mavlink_msg_gps_rtcm_data_decode(&m, &rtcm);
        if (m.compid != MAVLinkProtocol::kGcsComponentId) {
            qWarning() << "GPS_RTCM_DATA from" << m.sysid << m.compid;
            continue;
        }
        pieces.append({ rtcm.flags, QByteArray(reinterpret_cast<const char*>(rtcm.data), rtcm.len) });
    }
    return pieces;
}

// Hides QObject::connect inside this class. Returns null when the link cannot be set up, which the
// callers catch with QVERIFY.
Vehicle* RTCMMavlinkTest::connect(FakeVehicle& fake, const QString& name)
{
    if (!_f->connectVehicle(fake, name)) {
        return nullptr;
    }
    fake.startHeartbeats(100);
    return _f->waitForVehicle(fake.systemId());
}

// The pattern makes misplaced fragments visible: with seed 1, offset 180 holds 1 + 1260 modulo
// 256, that is 237, and not 1 again.
static QByteArray bytes(int size, char seed = 1)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        data[i] = char(seed + i * 7);
    }
    return data;
}

void RTCMMavlinkTest::fragments_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lengths");
    // Bit 0 marks a fragmented message, bits 1 and 2 hold the fragment id and the upper five bits
    // the sequence id: 3 | 8 is fragment 1 of sequence 1.
    QTest::addColumn<QList<int>>("flags");   // for sequence id 0

    QTest::newRow("empty")  << 0   << QList<int>{ 0 }   << QList<int>{ 0 };
    QTest::newRow("179")    << 179 << QList<int>{ 179 } << QList<int>{ 0 };
    // Exactly 180 bytes already carry the fragmented bit, with no empty piece after them.
    QTest::newRow("180")    << 180 << QList<int>{ 180 } << QList<int>{ 1 };
    QTest::newRow("181")    << 181 << QList<int>{ 180, 1 } << QList<int>{ 1, 3 };
    QTest::newRow("720")    << 720 << QList<int>{ 180, 180, 180, 180 } << QList<int>{ 1, 3, 5, 7 };
    // Longer than four fragments: a second sequence carries the rest, and no
    // fragment id runs into the sequence bits.
    QTest::newRow("1029")   << 1029 << QList<int>{ 180, 180, 180, 180, 180, 129 }
                            << QList<int>{ 1, 3, 5, 7, 1 | 8, 3 | 8 };
}

void RTCMMavlinkTest::fragments()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lengths);
    QFETCH(QList<int>, flags);

    FakeVehicle fake(3, 1);
    QVERIFY(connect(fake, QStringLiteral("A")));
    RTCMMavlink forwarder;
    const QByteArray data = bytes(size);
    forwarder.RTCMDataUpdate(data);
    QTRY_COMPARE(rtcmPieces(fake).size(), lengths.size());
    // The count may be reached before a surplus message arrives; the pause gives one time to show
    // up.
    QTest::qWait(100);
    const QList<Piece> pieces = rtcmPieces(fake);
    QCOMPARE(pieces.size(), lengths.size());
    QByteArray joined;
    for (int i = 0; i < pieces.size(); i++) {
        QCOMPARE(pieces[i].data.size(), lengths[i]);
        QCOMPARE(int(pieces[i].flags), flags[i]);
        joined += pieces[i].data;
    }
    QCOMPARE(joined, data);
    // Four full fragments, 720 bytes, are the most one sequence id can number; 1029 bytes use up
    // two ids.
    QCOMPARE(int(forwarder.sequenceId()), size > 720 ? 2 : 1);
}

void RTCMMavlinkTest::sequenceIdWraps()
{
    FakeVehicle fake(3, 1);
    QVERIFY(connect(fake, QStringLiteral("A")));
    RTCMMavlink forwarder;
    for (int i = 0; i < 33; i++) {
        forwarder.RTCMDataUpdate(bytes(10, char(i)));
    }
    QTRY_COMPARE(rtcmPieces(fake).size(), 33);
    const QList<Piece> pieces = rtcmPieces(fake);
    QCOMPARE(int(pieces[31].flags), 31 << 3);
    QCOMPARE(int(pieces[32].flags), 0);   // the 33rd call: sequence 0 again
    QCOMPARE(pieces[32].data, bytes(10, char(32)));
    for (int i = 33; i < 256; i++) {
        forwarder.RTCMDataUpdate(QByteArray());
    }
    QCOMPARE(int(forwarder.sequenceId()), 0);
}

void RTCMMavlinkTest::everyVehicleGetsItsCopy()
{
    FakeVehicle a(3, 1);
    FakeVehicle b(4, 1);
    QVERIFY(connect(a, QStringLiteral("A")));
    QVERIFY(connect(b, QStringLiteral("B")));
    // A third system behind A's link: that link carries each message twice.
    mavlink_message_t other = vmsgs::heartbeat(5, 1, MAV_TYPE_QUADROTOR);
    a.finalize(other, 5, 1, 0);
    a.sendMessage(other);
    QVERIFY(_f->waitForVehicle(5));

    RTCMMavlink forwarder;
    forwarder.RTCMDataUpdate(bytes(200));
    // 200 bytes make two pieces (180 + 20). Link A carries them for systems 3 and 5, so four; link
    // B for system 4 only, so two.
    QTRY_COMPARE(rtcmPieces(b).size(), 2);
    QTRY_COMPARE(rtcmPieces(a).size(), 4);
    QTest::qWait(100);
    QCOMPARE(rtcmPieces(a).size(), 4);
    QCOMPARE(rtcmPieces(b).size(), 2);
}

void RTCMMavlinkTest::noVehicleNoTraffic()
{
    RTCMMavlink forwarder;
    forwarder.RTCMDataUpdate(bytes(50));
    // The id advances although there was no vehicle to send to.
    QCOMPARE(int(forwarder.sequenceId()), 1);
}

void RTCMMavlinkTest::callsFromAnotherThreadKeepTheirOrder()
{
    FakeVehicle fake(3, 1);
    QVERIFY(connect(fake, QStringLiteral("A")));
    RTCMMavlink forwarder;
    // As the NTRIP worker does: frames handed over on a pool thread.
    QFuture<void> done = QtConcurrent::run([&forwarder] {
        for (int i = 0; i < 20; i++) {
            forwarder.RTCMDataUpdate(bytes(30 + i, char(i)));
        }
    });
    // The lambda refers to the local forwarder, so the worker must end before this function does.
    // This wait runs no event loop; QTRY_COMPARE below does.
    done.waitForFinished();
    QTRY_COMPARE(rtcmPieces(fake).size(), 20);
    const QList<Piece> pieces = rtcmPieces(fake);
    for (int i = 0; i < 20; i++) {
        QCOMPARE(pieces[i].data, bytes(30 + i, char(i)));
        QCOMPARE(int(pieces[i].flags), i << 3);
    }
}

QTEST_GUILESS_MAIN(RTCMMavlinkTest)
#include "tst_RTCMMavlink.moc"
