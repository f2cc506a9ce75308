// PARAM_VALUE bytes into MAVLinkProtocol::receiveBytes, through the link timing, the
// vehicle's dispatch and its own parameter manager into the parameter facts.
//
// BM_VehicleParameterLoad: a whole set of 1000 parameters arriving at a vehicle that
// has none yet (every value makes its fact), until the manager reports them ready.
// BM_VehicleParameterRefresh: the whole set again, with changed values, after the
// station asked for it (refreshAllParameters).
// BM_VehicleUnrequestedParamValue: changed values the station did not ask for (another
// station's requests, changes made on the vehicle). For a PX4 vehicle they also update
// the parameter cache of the whole set, at most once a second.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "BenchSupport.h"
#include "VehicleBenchStation.h"
#include "FakeVehicle.h"
#include "FirmwarePluginManager.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "UDPLink.h"
#include "Vehicle.h"

#include <cstring>
#include <random>

namespace {

constexpr int kParamCount = 1000;

QCoreApplication* app()
{
    return BenchSupport::application("bench_vehicle_parameters", BenchSupport::ConfigHome::Temporary);
}

// The whole set of one system as it streams: "PARAM_0000" ... in index order, Int32 and
// Float alternating, with sequence numbers from firstSequence on; the first `count`
// parameters of the set.
QByteArray parameterStream(uint8_t systemId, float offset, int firstSequence = 0, int count = kParamCount)
{
    QByteArray bytes;
    for (int i = 0; i < count; i++) {
        char id[16] = {};
        snprintf(id, sizeof(id), "PARAM_%04d", i);
        uint8_t value[4];
        MAV_PARAM_TYPE type;
        if (i % 2) {
            const float f = static_cast<float>(i) * 0.5f + offset;
            memcpy(value, &f, 4);
            type = MAV_PARAM_TYPE_REAL32;
        } else {
            const int32_t n = i + static_cast<int32_t>(offset);
            memcpy(value, &n, 4);
            type = MAV_PARAM_TYPE_INT32;
        }
        float wire;
        memcpy(&wire, value, 4);
        mavlink_message_t m;
        mavlink_msg_param_value_pack_chan(systemId, 1, MAVLINK_COMM_1, &m, id, wire, type, kParamCount, static_cast<uint16_t>(i));
        FakeVehicle::finalize(m, systemId, 1, static_cast<uint8_t>(firstSequence + i), false);
        bytes += FakeVehicle::frame(m);
    }
    return bytes;
}

void BM_VehicleParameterLoad(benchmark::State& state)
{
    app();
    VehicleBenchStation station;
    uint8_t systemId = 1;
    int64_t messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emit station.protocol.vehicleHeartbeatInfo(station.link, systemId, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
        Vehicle* vehicle = station.manager.getVehicleById(systemId);
        const QByteArray stream = parameterStream(systemId, 0.0f);
        state.ResumeTiming();
        if (!vehicle) {
            state.SkipWithError("no vehicle");
            return;
        }
        station.protocol.receiveBytes(station.link, stream);
        QCoreApplication::processEvents();
        messages += kParamCount;
        if (!vehicle->parameterManager()->parametersReady()) {
            state.SkipWithError("parameters not ready");
            return;
        }
        systemId++;
    }
    state.SetItemsProcessed(messages);
}
// One new vehicle per run, and system ids run out at 250.
BENCHMARK(BM_VehicleParameterLoad)->Unit(benchmark::kMillisecond)->Iterations(200);

// A vehicle with its whole set loaded; null when that failed.
Vehicle* loadedVehicle(VehicleBenchStation& station, benchmark::State& state)
{
    emit station.protocol.vehicleHeartbeatInfo(station.link, 1, 1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
    Vehicle* vehicle = station.manager.getVehicleById(1);
    if (!vehicle) {
        state.SkipWithError("no vehicle");
        return nullptr;
    }
    station.protocol.receiveBytes(station.link, parameterStream(1, 0.0f));
    QCoreApplication::processEvents();
    if (!vehicle->parameterManager()->parametersReady()) {
        state.SkipWithError("parameters not ready");
        return nullptr;
    }
    return vehicle;
}

// Blocks of values that alternate between two sets, so that every message changes its
// fact, with sequence numbers that go on from one block to the next as a vehicle's do
// (the blocks bring them back to where they started).
QList<QByteArray> updateBlocks(int count)
{
    QList<QByteArray> blocks;
    int sequence = kParamCount % 256;
    do {
        blocks.append(parameterStream(1, 1.0f + (blocks.count() & 1), sequence, count));
        sequence = (sequence + count) % 256;
    } while (sequence != kParamCount % 256 || (blocks.count() & 1));
    return blocks;
}

void BM_VehicleParameterRefresh(benchmark::State& state)
{
    app();
    VehicleBenchStation station;
    Vehicle* vehicle = loadedVehicle(station, state);
    if (!vehicle) {
        return;
    }
    const QList<QByteArray> blocks = updateBlocks(kParamCount);
    int64_t messages = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vehicle->parameterManager()->refreshAllParameters(1);
        state.ResumeTiming();
        station.protocol.receiveBytes(station.link, blocks[round++ % blocks.count()]);
        QCoreApplication::processEvents();
        messages += kParamCount;
    }
    state.SetItemsProcessed(messages);
    benchmark::DoNotOptimize(vehicle->fetchParameter(QStringLiteral("PARAM_0001"))->rawValue());
}
BENCHMARK(BM_VehicleParameterRefresh)->Unit(benchmark::kMillisecond);

void BM_VehicleUnrequestedParamValue(benchmark::State& state)
{
    constexpr int kBlock = 100;
    app();
    VehicleBenchStation station;
    Vehicle* vehicle = loadedVehicle(station, state);
    if (!vehicle) {
        return;
    }
    const QList<QByteArray> blocks = updateBlocks(kBlock);
    int64_t messages = 0;
    int round = 0;
    for (auto _ : state) {
        station.protocol.receiveBytes(station.link, blocks[round++ % blocks.count()]);
        QCoreApplication::processEvents();
        messages += kBlock;
    }
    state.SetItemsProcessed(messages);
    benchmark::DoNotOptimize(vehicle->fetchParameter(QStringLiteral("PARAM_0001"))->rawValue());
}
BENCHMARK(BM_VehicleUnrequestedParamValue)->Unit(benchmark::kMillisecond);

} // namespace

// ---------------------------------------------------------------------------
// A flood of PARAM_VALUE from components that each announce a huge parameter set.
//
// BM_ParamValueFlood/components/announced/count: the vehicle's heartbeat, then one value
// from each of `components` components (1..) announcing `count` parameters, the waiting
// time-out (so awaited indices are asked for again), then, timed, blocks of 400 values of
// random components and indices. announced 1: every component announced itself with a
// heartbeat first. Items are PARAM_VALUE messages: the cost of one, the figure to hold
// against the same with one component.
//
// BM_PingBehindParamValueFlood/components/count: the same flood for a vehicle of its own
// each run, and at the end of the 400 values a PING; the time until the station has
// answered it.

namespace {

// Frames of one system's messages, with a sequence number of their own per component
// as each component of a vehicle counts.
struct FloodFramer
{
    explicit FloodFramer(uint8_t systemId) : systemId(systemId) {}

    void value(uint8_t compId, uint16_t count, uint16_t index)
    {
        char id[16] = {};
        snprintf(id, sizeof(id), "FLOOD_%u", index % 64u);
        mavlink_message_t m;
        mavlink_msg_param_value_pack_chan(systemId, compId, MAVLINK_COMM_1, &m, id, 1.0f, MAV_PARAM_TYPE_REAL32, count, index);
        add(m, compId);
    }
    void heartbeat(uint8_t compId, uint8_t type)
    {
        mavlink_message_t m;
        mavlink_msg_heartbeat_pack_chan(systemId, compId, MAVLINK_COMM_1, &m, type,
                                        compId == 1 ? MAV_AUTOPILOT_PX4 : MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
        add(m, compId);
    }
    void ping()
    {
        mavlink_message_t m;
        mavlink_msg_ping_pack_chan(systemId, 1, MAVLINK_COMM_1, &m, 1234, 7, 0, 0);
        add(m, 1);
    }
    void add(mavlink_message_t& m, uint8_t compId)
    {
        FakeVehicle::finalize(m, systemId, compId, sequences[compId]++, false);
        bytes += FakeVehicle::frame(m);
    }
    QByteArray take() { QByteArray b = bytes; bytes.clear(); return b; }

    uint8_t     systemId;
    uint8_t     sequences[256] = {};
    QByteArray  bytes;
};

// A vehicle flooded with the first value of every component, and past its waiting
// time-out; null when there was no vehicle.
Vehicle* floodedVehicle(VehicleBenchStation& station, FloodFramer& framer, int components, bool announced, int count)
{
    framer.heartbeat(1, MAV_TYPE_QUADROTOR);
    station.protocol.receiveBytes(station.link, framer.take());
    Vehicle* vehicle = station.manager.getVehicleById(framer.systemId);
    if (!vehicle) {
        return nullptr;
    }
    vehicle->parameterManager()->setTimeScaleForTesting(100);
    for (int comp = 1; comp <= components; comp++) {
        if (announced && comp != 1) {
            framer.heartbeat(static_cast<uint8_t>(comp), MAV_TYPE_ONBOARD_CONTROLLER);
        }
        framer.value(static_cast<uint8_t>(comp), static_cast<uint16_t>(count), 0);
    }
    station.protocol.receiveBytes(station.link, framer.take());
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 60) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return vehicle;
}

void randomValues(FloodFramer& framer, std::mt19937& random, int components, int count, int values)
{
    for (int i = 0; i < values; i++) {
        framer.value(static_cast<uint8_t>(1 + random() % static_cast<unsigned>(components)), static_cast<uint16_t>(count),
                     static_cast<uint16_t>(random() % static_cast<unsigned>(count)));
    }
}

void BM_ParamValueFlood(benchmark::State& state)
{
    constexpr int kBlock = 400;
    const int components = static_cast<int>(state.range(0));
    const bool announced = state.range(1) != 0;
    const int count = static_cast<int>(state.range(2));
    app();
    VehicleBenchStation station;
    FloodFramer framer(1);
    Vehicle* vehicle = floodedVehicle(station, framer, components, announced, count);
    if (!vehicle) {
        state.SkipWithError("no vehicle");
        return;
    }
    std::mt19937 random(25);
    int64_t messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        randomValues(framer, random, components, count, kBlock);
        const QByteArray block = framer.take();
        state.ResumeTiming();
        station.protocol.receiveBytes(station.link, block);
        messages += kBlock;
    }
    state.SetItemsProcessed(messages);
    state.counters["components_booked"] = vehicle->parameterManager()->componentIds().count();
}
BENCHMARK(BM_ParamValueFlood)
    ->Args({ 1, 0, 65535 })->Args({ 61, 0, 65535 })
    ->Args({ 1, 1, ParameterManager::kMaxParameterCount })->Args({ 61, 1, ParameterManager::kMaxParameterCount })
    ->Unit(benchmark::kMicrosecond);

void BM_PingBehindParamValueFlood(benchmark::State& state)
{
    const int components = static_cast<int>(state.range(0));
    const bool announced = state.range(1) != 0;
    const int count = static_cast<int>(state.range(2));
    app();
    VehicleBenchStation station;
    std::mt19937 random(25);
    uint8_t systemId = 1;
    bool answered = true;
    for (auto _ : state) {
        state.PauseTiming();
        FloodFramer framer(systemId++);
        Vehicle* vehicle = floodedVehicle(station, framer, components, announced, count);
        if (!vehicle) {
            state.SkipWithError("no vehicle");
            return;
        }
        randomValues(framer, random, components, count, 400);
        framer.ping();
        const QByteArray burst = framer.take();
        int pings = 0;
        QMetaObject::Connection seen = QObject::connect(vehicle, &Vehicle::mavlinkMessageReceived, vehicle,
                                                        [&pings](const mavlink_message_t& m) { pings += m.msgid == MAVLINK_MSG_ID_PING; });
        state.ResumeTiming();
        station.protocol.receiveBytes(station.link, burst);
        state.PauseTiming();
        QObject::disconnect(seen);
        answered = answered && pings == 1;
        state.ResumeTiming();
    }
    if (!answered) {
        state.SkipWithError("a ping went unanswered");
    }
}
// One new vehicle per run, and system ids run out at 250.
BENCHMARK(BM_PingBehindParamValueFlood)
    ->Args({ 1, 0, 65535 })->Args({ 61, 0, 65535 })
    ->Args({ 61, 1, ParameterManager::kMaxParameterCount })
    ->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
