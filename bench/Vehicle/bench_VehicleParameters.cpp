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
