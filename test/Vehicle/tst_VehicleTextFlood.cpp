#include "VehicleTestSupport.h"

#include "FakePingProbe.h"
#include "PacedUdpSender.h"
#include "SameIdTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

// A vehicle that floods the station with chunks of one chunked text, from its own port, as
// fast as a radio link carries them: the station ends each text at its last possible
// chunk and lists it while the flood goes on, keeps its list within its bound, and goes on
// answering the vehicle's pings through the flood and after it.
class VehicleTextFloodTest : public QObject
{
    Q_OBJECT

private slots:
    void chunkFloodOfOneIdLeavesTheStationAnswering();
};

namespace {

constexpr int kVehicleId = 1;
constexpr int kChunksPerSecond = 8000;
constexpr int kChunks = 80000;
constexpr int kPerBurst = 8;

// The flood's datagrams as the vehicle packs them: id 7, chunk_seq running round from 0 to
// 255, every chunk 50 characters (none ends the text) and each one different.
std::vector<QByteArray> chunkDatagrams(int count)
{
    std::vector<QByteArray> datagrams;
    datagrams.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        char text[MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN];
        memset(text, '.', sizeof(text));
        const int written = qsnprintf(text, sizeof(text), "chunk %07d of the flood", i);
        text[written] = '.';
        mavlink_message_t message;
        mavlink_msg_statustext_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &message, MAV_SEVERITY_WARNING, text, 7,
                                         static_cast<uint8_t>(i % 256));
        FakeVehicle::finalize(message, kVehicleId, 1, static_cast<uint8_t>(i), false);
        uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
        datagrams.emplace_back(reinterpret_cast<const char*>(buffer), length);
    }
    return datagrams;
}

} // namespace

void VehicleTextFloodTest::chunkFloodOfOneIdLeavesTheStationAnswering()
{
    VehicleFixture f;
    const quint16 stationPort = same_id_test::freePort();
    QVERIFY(stationPort);
    FakeVehicle fake(kVehicleId, 1);
    QVERIFY(f.connectVehicle(fake, QStringLiteral("radio"), false, QString(), stationPort));
    fake.startHeartbeats(250);
    Vehicle* vehicle = f.waitForVehicle(kVehicleId);
    QVERIFY(vehicle);
    QTest::ignoreMessage(QtWarningMsg, "Failed to load events JSON metadata file");
    vehicle->setEventsMetadata(1, QString(), QString());
    VehicleMessageHandler* handler = vehicle->messageHandler();

    FakePingProbe probe(&fake, 250);
    QTRY_VERIFY_WITH_TIMEOUT(probe.answers() >= 4, 10000);

    // The vehicle's own socket: the station takes the vehicle's texts only from it.
    const int socketFd = fake.udpSocketDescriptor(0);
    QVERIFY(socketFd >= 0);
    const std::vector<QByteArray> datagrams = chunkDatagrams(kChunks);
    std::atomic<bool> sent { false };
    const std::atomic<bool> stop { false };
    std::thread sender([&]() {
        sendPacedDatagrams(datagrams, stationPort, kChunksPerSecond, kPerBurst, stop, socketFd);
        sent = true;
    });

    // Texts come to the list while the flood goes on, each of at most 256 chunks.
    constexpr int kLongest = 256 * MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN;
    int longest = 0;
    int listedWhileFlooding = 0;
    connect(handler, &VehicleMessageHandler::messageCountChanged, this, [&]() {
        if (handler->messageCount() > 0) {
            longest = qMax(longest, qobject_cast<VehicleMessage*>(handler->messages()->get(0))->text().length());
        }
        listedWhileFlooding += sent ? 0 : 1;
    });
    QTRY_VERIFY_WITH_TIMEOUT(sent, 4 * kChunks / kChunksPerSecond * 1000);
    sender.join();
    const int answeredAfterFlood = probe.answers();

    QVERIFY2(listedWhileFlooding >= 10, qPrintable(QString::number(listedWhileFlooding)));
    QVERIFY2(longest <= kLongest, qPrintable(QString::number(longest)));
    QVERIFY2(handler->messageCount() <= VehicleMessageHandler::kMaxMessages, qPrintable(QString::number(handler->messageCount())));
    // The vehicle ends its last text with a short chunk: that text is listed with it.
    {
        mavlink_message_t end;
        mavlink_msg_statustext_pack_chan(kVehicleId, 1, MAVLINK_COMM_0, &end, MAV_SEVERITY_WARNING, "end of the flood", 7,
                                         static_cast<uint8_t>(kChunks % 256));
        fake.finalize(end);
        fake.sendMessage(end);
    }
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<VehicleMessage*>(handler->messages()->get(0))->text().endsWith(QStringLiteral("end of the flood")),
                             5000);
    QVERIFY2(longest <= kLongest, qPrintable(QString::number(longest)));

    // The pings after the flood are answered, each within a second.
    QTRY_VERIFY_WITH_TIMEOUT(probe.answers() >= answeredAfterFlood + 18, 15000);
    qInfo() << "texts listed while flooding" << listedWhileFlooding << "; longest" << longest << "characters; slowest ping answer"
            << probe.worst() << "ms of" << probe.answers();
    QVERIFY2(probe.worst() < 1000, qPrintable(QStringLiteral("slowest ping answer %1 ms").arg(probe.worst())));
    fake.stopHeartbeats();
}

QTEST_GUILESS_MAIN(VehicleTextFloodTest)
#include "tst_VehicleTextFlood.moc"
