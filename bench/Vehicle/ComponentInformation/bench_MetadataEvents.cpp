// The longest event of the station's thread while a vehicle connects, with the idle
// station beside it in the same run:
//
// BM_ConnectWithoutMetadata: a PX4 vehicle that announces no component information.
// BM_ConnectWithMetadataBomb: a PX4 vehicle whose general metadata names a parameter
// file of 30 KB xz that inflates to 210 MB of valid JSON, fetched over MAVLink FTP.
// BM_ConnectWithLargestMetadata: a PX4 vehicle whose parameter and events metadata are
// valid files just below the station's 4 MiB cap (four times PX4's largest), fetched
// over MAVLink FTP, read and taken in.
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
#include "CompInfoParam.h"
#include "ComponentInformationManager.h"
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

// Valid parameter metadata of about 3.9 MB: 12,000 parameters described as PX4 does.
QByteArray largeParameters(int salt)
{
    QByteArray json = R"({"version":1,"parameters":[)";
    for (int i = 0; i < 12000; ++i) {
        if (i > 0) {
            json += ',';
        }
        json += QStringLiteral(R"({"name":"LRG%1_%2","type":"Float","shortDesc":"Large metadata parameter %1",)"
                               R"("longDesc":"A parameter of a vehicle that describes many, with a long description as PX4's )"
                               R"(own have, so that the file is as large as the station takes.","units":"m/s","min":0,)"
                               R"("max":100,"decimalPlaces":2,"default":1.5,"category":"Standard","group":"Large %3"})")
                    .arg(i).arg(salt).arg(i / 100).toUtf8();
    }
    json += "]}";
    return json;
}

// Valid events metadata of about 2 MB: 8,000 events of one component.
QByteArray largeEvents(int salt)
{
    QByteArray json = R"({"version":2,"components":{"1":{"namespace":"px4","enums":{"mode_t":{"type":"uint8_t",)"
                      R"("entries":{"0":{"name":"manual","description":"Manual"},"1":{"name":"auto","description":"Auto"}}}},)"
                      R"("supported_protocols":["health_and_arming_check"],"event_groups":{"default":{"events":{)";
    for (int i = 0; i < 8000; ++i) {
        if (i > 0) {
            json += ',';
        }
        json += QStringLiteral(R"("%1":{"name":"large_event_%1_%2","message":"Large event {1} of many in mode {2}",)"
                               R"("description":"An event of a vehicle with a long list of them.",)"
                               R"("arguments":[{"type":"uint32_t","name":"count"},{"type":"mode_t","name":"mode"}]})")
                    .arg(i + 1).arg(salt).toUtf8();
    }
    json += "}}}}}}";
    return json;
}

uint32_t crcOf(const QByteArray& bytes)
{
    return Orv::crc32(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned>(bytes.size()), 0);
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

enum class Metadata { None, Bomb, Largest };

void connectOnce(benchmark::State& state, Metadata metadata, qint64& longest)
{
    VehicleFixture fixture;
    FakeVehicle fake(1, 1);
    FakeFtpServer server(&fake);
    // A salt per run, so that the files are fetched every time, not taken from the cache.
    static int run = 0;
    ++run;
    if (metadata != Metadata::None) {
        QJsonArray types;
        if (metadata == Metadata::Bomb) {
            // Listed with a CRC, as the general metadata lists every file it names.
            types.append(QJsonObject{ { "type", 1 }, { "uri", "mftp:///parameters.json.xz" }, { "fileCrc", double(crcOf(bombXz())) } });
            server.addFile(QStringLiteral("/parameters.json.xz"), bombXz());
        } else {
            const QByteArray parameters = largeParameters(run);
            const QByteArray events = largeEvents(run);
            types.append(QJsonObject{ { "type", 1 }, { "uri", "mftp:///parameters.json.xz" }, { "fileCrc", double(crcOf(parameters)) } });
            types.append(QJsonObject{ { "type", 4 }, { "uri", "mftp:///events.json.xz" }, { "fileCrc", double(crcOf(events)) } });
            server.addFile(QStringLiteral("/parameters.json.xz"), xz(parameters));
            server.addFile(QStringLiteral("/events.json.xz"), xz(events));
        }
        const QByteArray general =
            QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types }, { "salt", run } }).toJson();
        server.addFile(QStringLiteral("/general.json"), general);
        const uint32_t crc = crcOf(general);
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
    if (metadata == Metadata::Largest
        && (!vehicle->receivedEventsMetaData()
            || vehicle->compInfoManager()->compInfoParam(1)->factMetaDataForName(QStringLiteral("LRG11999_%1").arg(run), FactMetaData::Float)
                   ->shortDescription().isEmpty())) {
        state.SkipWithError("the large metadata was not taken");
        return;
    }
    longest = qMax(longest, probe.longest);
}

void runConnects(benchmark::State& state, Metadata metadata)
{
    app();
    if (metadata == Metadata::Bomb && bombXz().isEmpty()) {
        state.SkipWithError("xz not available");
        return;
    }
    qint64 longest = 0;
    for (auto _ : state) {
        connectOnce(state, metadata, longest);
    }
    state.counters["longest_event_ms"] = static_cast<double>(longest);
}

void BM_ConnectWithoutMetadata(benchmark::State& state)
{
    runConnects(state, Metadata::None);
}
BENCHMARK(BM_ConnectWithoutMetadata)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ConnectWithMetadataBomb(benchmark::State& state)
{
    runConnects(state, Metadata::Bomb);
}
BENCHMARK(BM_ConnectWithMetadataBomb)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ConnectWithLargestMetadata(benchmark::State& state)
{
    runConnects(state, Metadata::Largest);
}
BENCHMARK(BM_ConnectWithLargestMetadata)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
