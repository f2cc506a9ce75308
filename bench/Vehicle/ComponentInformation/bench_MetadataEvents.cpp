// The longest event of the station's thread while a vehicle connects, with the idle
// station beside it in the same run:
//
// BM_ConnectWithoutMetadata: a PX4 vehicle that announces no component information.
// BM_ConnectWithMetadataBomb: a PX4 vehicle whose general metadata names a parameter
// file of 30 KB xz that inflates to 210 MB of valid JSON, fetched over MAVLink FTP.
//
// Each run connects one new vehicle and goes until its component information is done
// and the station has asked for its parameters; a 1 ms timer on the station's thread
// notes the longest gap between two of its ticks ("longest_event_ms"). A frame at 60 Hz
// is 16 ms: the station stays responsive when the bomb's run stays below it as the
// idle run does.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "BenchSupport.h"
#include "CustomFirmwarePlugin.h"
#include "FakeFtpServer.h"
#include "InitialConnectStateMachine.h"
#include "Orv.h"
#include "Vehicle/VehicleTestSupport.h"

namespace {

QCoreApplication* app()
{
    static QCoreApplication* instance = BenchSupport::application("bench_metadata_events", BenchSupport::ConfigHome::Temporary);
    static CustomFirmwarePluginFactory factory;
    Q_UNUSED(factory)
    return instance;
}

QByteArray xz(const QByteArray& bytes)
{
    QProcess process;
    process.start(QStringLiteral("xz"), { QStringLiteral("-c"), QStringLiteral("--check=crc32") });
    process.write(bytes);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

const QByteArray& bombXz()
{
    static const QByteArray bytes = [] {
        QByteArray json = R"({"version":1,"parameters":[{"name":"BOMB_PARAM","type":"Float","shortDesc":"from the bomb"}])";
        json += QByteArray(210 * 1000 * 1000, ' ');
        json += '}';
        return xz(json);
    }();
    return bytes;
}

// Longest gap between two ticks of a 1 ms timer, in ms.
class EventGapProbe : public QObject
{
public:
    EventGapProbe()
    {
        connect(&_timer, &QTimer::timeout, this, [this]() {
            longest = qMax(longest, _last.restart());
        });
        _timer.setTimerType(Qt::PreciseTimer);
        _last.start();
        _timer.start(1);
    }
    qint64 longest = 0;

private:
    QTimer _timer;
    QElapsedTimer _last;
};

void connectOnce(benchmark::State& state, bool withBomb, qint64& longest)
{
    VehicleFixture fixture;
    FakeVehicle fake(1, 1);
    FakeFtpServer server(&fake);
    if (withBomb) {
        QJsonArray types;
        types.append(QJsonObject{ { "type", 1 }, { "uri", "mftp:///parameters.json.xz" } });
        // A salt per run, so that the general file is fetched every time, not taken from the cache.
        static int run = 0;
        const QByteArray general =
            QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types }, { "salt", ++run } }).toJson();
        server.addFile(QStringLiteral("/general.json"), general);
        server.addFile(QStringLiteral("/parameters.json.xz"), bombXz());
        const uint32_t crc = Orv::crc32(reinterpret_cast<const unsigned char*>(general.constData()), static_cast<unsigned>(general.size()), 0);
        fake.setRequestableMessage(MAVLINK_MSG_ID_COMPONENT_INFORMATION, [crc]() {
            mavlink_component_information_t info;
            memset(&info, 0, sizeof(info));
            strcpy(info.general_metadata_uri, "mftp:///general.json");
            info.general_metadata_file_crc = crc;
            mavlink_message_t m;
            mavlink_msg_component_information_encode_chan(1, 1, MAVLINK_COMM_0, &m, &info);
            return m;
        });
    }
    if (!fixture.connectVehicle(fake, QStringLiteral("bench"))) {
        state.SkipWithError("no link");
        return;
    }
    fake.startHeartbeats(200);
    EventGapProbe probe;
    Vehicle* vehicle = fixture.waitForVehicle(1);
    if (!vehicle) {
        state.SkipWithError("no vehicle");
        return;
    }
    WAIT_UNTIL(vehicle->initialConnectStateMachine()->stateIndex() > InitialConnectStateMachine::RequestCompInfo
                   && fake.messageCount(MAVLINK_MSG_ID_PARAM_REQUEST_LIST) > 0,
               60000);
    if (fake.messageCount(MAVLINK_MSG_ID_PARAM_REQUEST_LIST) == 0) {
        state.SkipWithError("the station never asked for parameters");
        return;
    }
    longest = qMax(longest, probe.longest);
}

void runConnects(benchmark::State& state, bool withBomb)
{
    app();
    if (withBomb && bombXz().isEmpty()) {
        state.SkipWithError("xz not available");
        return;
    }
    qint64 longest = 0;
    for (auto _ : state) {
        connectOnce(state, withBomb, longest);
    }
    state.counters["longest_event_ms"] = static_cast<double>(longest);
}

void BM_ConnectWithoutMetadata(benchmark::State& state)
{
    runConnects(state, false);
}
BENCHMARK(BM_ConnectWithoutMetadata)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ConnectWithMetadataBomb(benchmark::State& state)
{
    runConnects(state, true);
}
BENCHMARK(BM_ConnectWithMetadataBomb)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
