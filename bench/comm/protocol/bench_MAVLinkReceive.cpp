// Bytes into MAVLinkProtocol::receiveBytes up to messageReceived: parsing,
// duplicate test over ten components, dispatch, no receivers connected.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "FakeVehicle.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "UDPLink.h"

namespace {

QCoreApplication* app()
{
    static int argc = 1;
    static char name[] = "bench_mavlink_receive";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return instance;
}

struct Station {
    Station()
        : protocol(nullptr, nullptr)
        , linkManager(nullptr, nullptr)
    {
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
        auto* config = new UDPConfiguration(QStringLiteral("bench"));
        config->setLocalPort(0);
        config->setDynamic(true);
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        link = linkManager.createConnectedLink(shared);
    }
    ~Station() { linkManager.disconnectAll(); }

    MAVLinkProtocol protocol;
    LinkManager     linkManager;
    LinkInterface*  link = nullptr;
};

// Ten components of one vehicle, 256 messages each, interleaved: a full cycle of
// sequence numbers, so the stream can be fed again and again without repeats.
// outOfOrder swaps neighbours so that every second message takes the slow path
// of the duplicate test.
QByteArray makeStream(int components, bool attitude, bool outOfOrder, int* messages)
{
    QList<QByteArray> frames;
    for (int seq = 0; seq < 256; seq++) {
        for (int comp = 1; comp <= components; comp++) {
            mavlink_message_t m;
            if (attitude) {
                mavlink_msg_attitude_pack_chan(1, static_cast<uint8_t>(comp), MAVLINK_COMM_0, &m, static_cast<uint32_t>(seq),
                                               0.1f, 0.2f, 0.3f * seq, 0.01f, 0.02f, 0.03f);
            } else {
                mavlink_msg_heartbeat_pack_chan(1, static_cast<uint8_t>(comp), MAVLINK_COMM_0, &m, MAV_TYPE_QUADROTOR,
                                                MAV_AUTOPILOT_PX4, 0, 0, MAV_STATE_ACTIVE);
            }
            FakeVehicle::finalize(m, 1, static_cast<uint8_t>(comp), static_cast<uint8_t>(seq), false);
            frames.append(FakeVehicle::frame(m));
        }
    }
    if (outOfOrder) {
        for (int i = 0; i + components < frames.size(); i += 2 * components) {
            for (int c = 0; c < components; c++) {
                frames.swapItemsAt(i + c, i + components + c);
            }
        }
    }
    *messages = frames.size();
    QByteArray stream;
    for (const QByteArray& f : frames) {
        stream += f;
    }
    return stream;
}

void feed(benchmark::State& state, bool attitude, bool outOfOrder)
{
    app();
    Station station;
    if (!station.link) {
        state.SkipWithError("no link");
        return;
    }
    int messages = 0;
    const QByteArray stream = makeStream(10, attitude, outOfOrder, &messages);
    // Delivered in blocks as a link would deliver them.
    const int block = static_cast<int>(state.range(0));
    QList<QByteArray> blocks;
    for (int pos = 0; pos < stream.size(); pos += block) {
        blocks.append(stream.mid(pos, block));
    }
    for (auto _ : state) {
        for (const QByteArray& b : qAsConst(blocks)) {
            station.protocol.receiveBytes(station.link, b);
        }
    }
    state.SetItemsProcessed(state.iterations() * messages);
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["duplicates"] = static_cast<double>(station.protocol.duplicateMessageCount(station.link->mavlinkChannel()));
}

void BM_ReceiveHeartbeats(benchmark::State& state) { feed(state, false, false); }
void BM_ReceiveAttitude(benchmark::State& state) { feed(state, true, false); }
void BM_ReceiveAttitudeOutOfOrder(benchmark::State& state) { feed(state, true, true); }

} // namespace

BENCHMARK(BM_ReceiveHeartbeats)->Arg(1024)->Arg(10240);
BENCHMARK(BM_ReceiveAttitude)->Arg(1024)->Arg(10240);
BENCHMARK(BM_ReceiveAttitudeOutOfOrder)->Arg(10240);
