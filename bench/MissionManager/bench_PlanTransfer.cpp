// Mission transfer against the PX4 autopilot kit: the station's mission manager
// uploading and downloading missions of 200 and 500 items (the benchmark's argument), against a minimal MISSION_* client of
// the project's own (POSIX sockets and the generated MAVLink headers, no Qt) doing the
// same transfers in the same run. Runs in a network namespace of its own (the autopilot
// talks on UDP 14550):
//   unshare -n sh -c 'ip link set lo up; build/bench/MissionManager/bench_plan_transfer'
// Without the kit or outside a namespace it skips.
//
// The station's transfers are timed from the call to the manager's completion signal,
// with the application's event loop running as in the program. The "Polled" variants
// wait the way a Qt test waits (QTest::qWait between checks), to show what such a wait
// adds to every round trip.

#include "BenchSupport.h"
#include "KitStation.h"
#include "MinimalMavlinkClient.h"
#include "MAVLinkProtocol.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "Vehicle.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>


#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPolledItems = 500;
constexpr double kHomeLat = 47.397742;
constexpr double kHomeLon = 8.545594;

using KitBench::waitFor;
using KitBench::waitMs;

// Runs the event loop until the signal comes or msecs pass; true when it came.
template <typename Sender, typename Signal>
bool waitForSignal(Sender* sender, Signal signal, int msecs)
{
    QEventLoop loop;
    bool came = false;
    const QMetaObject::Connection connection = QObject::connect(sender, signal, &loop, [&]() {
        came = true;
        loop.quit();
    });
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return came;
}

// The waypoint of index i of the benchmark's mission: a grid of 25 by 20 around home.
void waypointAt(int i, double& lat, double& lon, float& alt)
{
    lat = kHomeLat + 0.0001 * (i % 25);
    lon = kHomeLon + 0.0001 * (i / 25);
    alt = static_cast<float>(10 + i % 7);
}

// The station's list: the planned home item (not sent to PX4), then the waypoints.
QList<MissionItem*> stationMission(int count)
{
    QList<MissionItem*> items;
    items << new MissionItem(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 0, 0, 0, 0, kHomeLat, kHomeLon, 0, true, false);
    for (int i = 0; i < count; i++) {
        double lat, lon;
        float alt;
        waypointAt(i, lat, lon, alt);
        items << new MissionItem(i + 1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0, lat, lon, alt, true, false);
    }
    return items;
}

// A minimal MISSION_* client on UDP 14550: one request at a time, asked again after
// 250 ms without an answer.
class MinimalClient : public MinimalMavlinkClient
{
public:
    using MinimalMavlinkClient::MinimalMavlinkClient;

    // The result of the autopilot's last upload acknowledgement, -1 for none (silence).
    int lastAck = -1;

    bool upload(int items)
    {
        lastAck = -1;
        mavlink_message_t count;
        mavlink_msg_mission_count_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &count, _target, MAV_COMP_ID_AUTOPILOT1,
                                            static_cast<uint16_t>(items), MAV_MISSION_TYPE_MISSION, 0);
        send(count);
        int silences = 0;
        while (silences < 20) {
            mavlink_message_t m;
            if (!receive({ MAVLINK_MSG_ID_MISSION_REQUEST_INT, MAVLINK_MSG_ID_MISSION_REQUEST, MAVLINK_MSG_ID_MISSION_ACK }, m, 250)) {
                silences++;
                send(count);
                continue;
            }
            if (m.msgid == MAVLINK_MSG_ID_MISSION_ACK) {
                mavlink_mission_ack_t ack;
                mavlink_msg_mission_ack_decode(&m, &ack);
                if (ack.mission_type == MAV_MISSION_TYPE_MISSION) {
                    lastAck = ack.type;
                    return ack.type == MAV_MISSION_ACCEPTED;
                }
                continue;
            }
            // Both request forms carry the sequence number and mission type in the same place.
            mavlink_mission_request_int_t request;
            mavlink_msg_mission_request_int_decode(&m, &request);
            if (request.mission_type != MAV_MISSION_TYPE_MISSION || request.seq >= items) {
                continue;
            }
            double lat, lon;
            float alt;
            waypointAt(request.seq, lat, lon, alt);
            mavlink_message_t item;
            mavlink_msg_mission_item_int_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &item, _target, MAV_COMP_ID_AUTOPILOT1,
                                                   request.seq, MAV_FRAME_GLOBAL_RELATIVE_ALT_INT, MAV_CMD_NAV_WAYPOINT,
                                                   request.seq == 0, 1, 0, 0, 0, 0,
                                                   static_cast<int32_t>(lrint(lat * 1e7)), static_cast<int32_t>(lrint(lon * 1e7)), alt,
                                                   MAV_MISSION_TYPE_MISSION);
            send(item);
        }
        return false;
    }

    bool download(std::vector<mavlink_mission_item_int_t>& items)
    {
        mavlink_message_t list;
        mavlink_msg_mission_request_list_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &list, _target, MAV_COMP_ID_AUTOPILOT1,
                                                   MAV_MISSION_TYPE_MISSION);
        send(list);
        int total = -1;
        for (int tries = 0; tries < 20 && total < 0; tries++) {
            mavlink_message_t m;
            if (receive({ MAVLINK_MSG_ID_MISSION_COUNT }, m, 250)) {
                mavlink_mission_count_t count;
                mavlink_msg_mission_count_decode(&m, &count);
                if (count.mission_type == MAV_MISSION_TYPE_MISSION) {
                    total = count.count;
                }
            } else {
                send(list);
            }
        }
        if (total < 0) {
            return false;
        }
        items.clear();
        items.reserve(static_cast<size_t>(total));
        int tries = 0;
        while (static_cast<int>(items.size()) < total && tries < 20) {
            const uint16_t seq = static_cast<uint16_t>(items.size());
            mavlink_message_t request;
            mavlink_msg_mission_request_int_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &request, _target, MAV_COMP_ID_AUTOPILOT1,
                                                      seq, MAV_MISSION_TYPE_MISSION);
            send(request);
            mavlink_message_t m;
            bool got = false;
            while (!got && receive({ MAVLINK_MSG_ID_MISSION_ITEM_INT }, m, 250)) {
                mavlink_mission_item_int_t item;
                mavlink_msg_mission_item_int_decode(&m, &item);
                if (item.seq == seq && item.mission_type == MAV_MISSION_TYPE_MISSION) {
                    items.push_back(item);
                    got = true;
                }
            }
            tries = got ? 0 : tries + 1;
        }
        mavlink_message_t ack;
        mavlink_msg_mission_ack_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, _channel, &ack, _target, MAV_COMP_ID_AUTOPILOT1,
                                          MAV_MISSION_ACCEPTED, MAV_MISSION_TYPE_MISSION, 0);
        send(ack);
        return static_cast<int>(items.size()) == total;
    }

};

// The autopilot and a station on UDP 14550 with its vehicle, made once for the whole
// run, once the vehicle's connect sequence has ended.
struct KitRun : KitBench::KitStation {
    KitRun()
    {
        if (!start()) {
            return;
        }
        if (!waitFor([this] { return vehicle->initialPlanRequestComplete(); }, 90000)) {
            error = "the vehicle's connect sequence did not end";
            return;
        }
        ok = true;
    }

    bool ok = false;
    // The station has closed its link for the minimal client; its vehicle is gone.
    bool released = false;
};

KitRun& kitRun()
{
    BenchSupport::application("bench_plan_transfer", BenchSupport::ConfigHome::Temporary);
    BenchSupport::quietProgramLogging();
    static KitRun* run = new KitRun;
    static bool stopAtExit = false;
    if (!stopAtExit) {
        stopAtExit = true;
        // The autopilot must not outlive the run.
        std::atexit([] { if (run->kit) run->kit->stop(); });
    }
    return *run;
}

// An untimed upload of the mission before a minimal client's timed runs. The autopilot
// may still be finishing the station's last transfer when the station lets go, and then
// refuses a new one for a moment: tried a few times, a second apart.
bool settledUpload(MinimalClient& client, int count)
{
    for (int attempt = 0; attempt < 5; attempt++) {
        if (client.upload(count)) {
            return true;
        }
        waitMs(1000);
    }
    return false;
}

// The minimal client's copy checked the way the station's is: the same positions.
bool minimalMissionMatches(const std::vector<mavlink_mission_item_int_t>& back, int count)
{
    if (back.size() != static_cast<size_t>(count)) {
        return false;
    }
    for (int i = 0; i < count; i++) {
        double lat, lon;
        float alt;
        waypointAt(i, lat, lon, alt);
        if (qAbs(back[i].x * 1e-7 - lat) > 1e-6 || qAbs(back[i].y * 1e-7 - lon) > 1e-6) {
            return false;
        }
    }
    return true;
}

bool stationMissionMatches(const QList<MissionItem*>& back, int count)
{
    if (back.count() != count) {
        return false;
    }
    for (int i = 0; i < count; i++) {
        double lat, lon;
        float alt;
        waypointAt(i, lat, lon, alt);
        if (qAbs(back[i]->param5() - lat) > 1e-6 || qAbs(back[i]->param6() - lon) > 1e-6) {
            return false;
        }
    }
    return true;
}

// How the station's transfer is waited for: the event loop until the completion signal,
// or a Qt test's polling wait (QTest::qWait sleeps up to 10 ms between event rounds).
enum class Wait { EventLoop, Polled };

template <typename Signal>
bool waitForTransfer(MissionManager* mission, Signal signal, Wait wait)
{
    if (wait == Wait::EventLoop) {
        return waitForSignal(mission, signal, 120000);
    }
    bool came = false;
    const QMetaObject::Connection connection = QObject::connect(mission, signal, mission, [&came]() { came = true; });
    QElapsedTimer t;
    t.start();
    while (!came && t.elapsed() < 120000) {
        QTest::qWait(50);
    }
    QObject::disconnect(connection);
    return came;
}

void stationUpload(benchmark::State& state, Wait wait, int count)
{
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    if (run.released) {
        state.SkipWithError("the station has let the autopilot go to the minimal client: the station's cases run first "
                            "(no --benchmark_enable_random_interleaving)");
        return;
    }
    MissionManager* mission = run.vehicle->missionManager();
    for (auto _ : state) {
        state.PauseTiming();
        QList<MissionItem*> items = stationMission(count);
        MissionItem* plannedHome = items.first();
        bool failed = true;
        const QMetaObject::Connection result = QObject::connect(mission, &PlanManager::sendComplete, mission, [&failed](bool error) { failed = error; });
        state.ResumeTiming();
        mission->writeMissionItems(items);
        const bool done = waitForTransfer(mission, &PlanManager::sendComplete, wait);
        state.PauseTiming();
        QObject::disconnect(result);
        delete plannedHome;
        state.ResumeTiming();
        if (!done || failed) {
            state.SkipWithError("the upload did not complete");
            return;
        }
    }
    state.counters["items"] = count;
}

void stationDownload(benchmark::State& state, Wait wait, int count)
{
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    if (run.released) {
        state.SkipWithError("the station has let the autopilot go to the minimal client: the station's cases run first "
                            "(no --benchmark_enable_random_interleaving)");
        return;
    }
    MissionManager* mission = run.vehicle->missionManager();
    // The autopilot holds the benchmark's mission before the first download.
    if (!stationMissionMatches(mission->vehicleItems(), count)) {
        const QList<MissionItem*> items = stationMission(count);
        mission->writeMissionItems(items);
        const bool sent = waitForSignal(mission, &PlanManager::sendComplete, 120000);
        delete items.first();   // the planned home item, which stays with the caller
        if (!sent) {
            state.SkipWithError("the upload before the download did not complete");
            return;
        }
    }
    for (auto _ : state) {
        mission->loadFromVehicle();
        if (!waitForTransfer(mission, &PlanManager::newMissionItemsAvailable, wait)) {
            state.SkipWithError("the download did not complete");
            return;
        }
        state.PauseTiming();
        const bool matches = stationMissionMatches(mission->vehicleItems(), count);
        state.ResumeTiming();
        if (!matches) {
            state.SkipWithError("the downloaded mission differs from the uploaded one");
            return;
        }
    }
    state.counters["items"] = count;
}

} // namespace

// The station's mission manager sending the waypoints, the event loop running.
static void BM_StationMissionUpload(benchmark::State& state) { stationUpload(state, Wait::EventLoop, static_cast<int>(state.range(0))); }
BENCHMARK(BM_StationMissionUpload)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The station's mission manager reading the waypoints back.
static void BM_StationMissionDownload(benchmark::State& state) { stationDownload(state, Wait::EventLoop, static_cast<int>(state.range(0))); }
BENCHMARK(BM_StationMissionDownload)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same transfers waited for as a Qt test waits.
static void BM_StationMissionUploadPolled(benchmark::State& state) { stationUpload(state, Wait::Polled, kPolledItems); }
BENCHMARK(BM_StationMissionUploadPolled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
static void BM_StationMissionDownloadPolled(benchmark::State& state) { stationDownload(state, Wait::Polled, kPolledItems); }
BENCHMARK(BM_StationMissionDownloadPolled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The minimal client's upload of the same waypoints in the same run (the autopilot
// answers the sender it heard last, so it runs after the station has let go).
static void BM_MinimalMissionUpload(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    run.released = true;
    run.linkManager.disconnectAll();
    waitMs(500);
    MinimalClient client(run.kit->instance());
    if (!client.ok()) {
        state.SkipWithError("UDP 14550 is still taken");
        return;
    }
    if (!settledUpload(client, count)) {
        state.SkipWithError("the autopilot refused the minimal client's uploads");
        return;
    }
    for (auto _ : state) {
        if (!client.upload(count)) {
            static std::string why;
            why = "the minimal client's upload did not complete (acknowledgement " + std::to_string(client.lastAck) + ")";
            state.SkipWithError(why.c_str());
            return;
        }
    }
    state.counters["items"] = count;
}
BENCHMARK(BM_MinimalMissionUpload)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_MinimalMissionDownload(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    KitRun& run = kitRun();
    if (!run.ok) {
        state.SkipWithError(run.error.c_str());
        return;
    }
    run.released = true;
    run.linkManager.disconnectAll();
    MinimalClient client(run.kit->instance());
    if (!client.ok()) {
        state.SkipWithError("UDP 14550 is still taken");
        return;
    }
    // The autopilot holds a mission of this size before the first download.
    if (!settledUpload(client, count)) {
        state.SkipWithError("the minimal client's upload before the download did not complete");
        return;
    }
    std::vector<mavlink_mission_item_int_t> items;
    for (auto _ : state) {
        if (!client.download(items)) {
            state.SkipWithError("the minimal client's download did not complete");
            return;
        }
        state.PauseTiming();
        const bool matches = minimalMissionMatches(items, count);
        state.ResumeTiming();
        if (!matches) {
            state.SkipWithError("the minimal client's mission differs from the uploaded one");
            return;
        }
    }
    state.counters["items"] = count;
}
BENCHMARK(BM_MinimalMissionDownload)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
