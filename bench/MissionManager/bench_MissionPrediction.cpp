// The plan's mission prediction for a 200-waypoint mission, as the whole program runs
// it for its active vehicle: the mission controller's request (the GUI thread converts
// the items and copies them with the vehicle's parameters, a worker predicts, the track
// comes back queued), against the same prediction run on the GUI thread through the
// vehicle's plugin, in the same run.
//
// The figures: how long the GUI thread was held up at most (a 5 ms timer on the GUI
// thread, late by that much), the 99th percentile of the hold-ups and how often they
// passed 16 ms, from the request until the track is there (the worst of the
// iterations), and the track's points, the same in both. The window is drawn
// offscreen in software. The program refuses root: run it as the test user,
//   scripts/as-test-user.sh build/bench/MissionManager/bench_mission_prediction

#include <algorithm>
#include <vector>

#include "GuiThreadBench.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "SimpleMissionItem.h"

#include <QLoggingCategory>

namespace {

constexpr int kVehicleId = 1;
constexpr int kWaypoints = 200;

struct Station : GuiThreadBench::Station
{
    std::unique_ptr<PlanMasterController> plan;
};

Station* g_station = nullptr;

// Lanes 100 m apart, 2 km long, a waypoint every 200 m: a survey-like mission of 200
// waypoints after the takeoff.
void buildMission(Station& station)
{
    station.plan = std::make_unique<PlanMasterController>(station.vehicle);
    MissionController* mission = station.plan->missionController();
    QmlObjectListModel* list = mission->visualItems();
    const QGeoCoordinate home(47.3977, 8.5456, 488);
    auto* settings = new MissionSettingsItem(station.plan.get(), false, list);
    list->append(settings);
    settings->setCoordinate(home);
    int sequence = 1;
    auto add = [&](MAV_CMD command, const QGeoCoordinate& c) {
        MissionItem item(sequence++, command, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), c.latitude(), c.longitude(), 40,
                         true, false);
        list->append(new SimpleMissionItem(station.plan.get(), false, item, list));
    };
    add(MAV_CMD_NAV_TAKEOFF, home);
    for (int i = 0; i < kWaypoints; i++) {
        const int lane = i / 10;
        const int along = lane % 2 == 0 ? i % 10 : 9 - i % 10;
        add(MAV_CMD_NAV_WAYPOINT, home.atDistanceAndAzimuth(200.0 * along, 0).atDistanceAndAzimuth(100.0 * lane, 90));
    }
    // The legs, and with them the waypoint path the prediction starts from.
    QMetaObject::invokeMethod(mission, "_recalcFlightPathSegments", Qt::DirectConnection);
}

bool openStation(Station& station)
{
    if (!GuiThreadBench::openStation(station, QStringLiteral("Prediction vehicle"), kVehicleId)) {
        return false;
    }
    // The plugin's and the controller's debug lines are off in the program too.
    QLoggingCategory::setFilterRules(QStringLiteral("CustomFirmwarePluginLog.debug=false\nMissionControllerLog.debug=false"));
    buildMission(station);
    if (station.plan->missionController()->waypointPath().count() < kWaypoints) {
        station.error = QStringLiteral("the mission has no legs");
        return false;
    }
    return true;
}

// Runs the GUI thread's event loop with the 5 ms probe; start() begins the work from
// within the loop, and the case ends when done() holds.
GuiThreadBench::HoldUps probe(const std::function<void()>& start, const std::function<bool()>& done)
{
    std::vector<double> lateness;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QTimer probeTimer;
    probeTimer.setTimerType(Qt::PreciseTimer);
    probeTimer.setInterval(GuiThreadBench::kProbeMsecs);
    QEventLoop loop;
    QObject::connect(&probeTimer, &QTimer::timeout, [&]() {
        lateness.push_back(std::max(0.0, sinceTick.nsecsElapsed() / 1e6 - GuiThreadBench::kProbeMsecs));
        sinceTick.start();
        if (done()) {
            loop.quit();
        }
    });
    clock.start();
    sinceTick.start();
    probeTimer.start();
    QTimer::singleShot(0, start);
    loop.exec();
    probeTimer.stop();

    GuiThreadBench::HoldUps result;
    result.wallMsecs = clock.nsecsElapsed() / 1e6;
    std::sort(lateness.begin(), lateness.end());
    result.longest = lateness.empty() ? 0 : lateness.back();
    result.p99 = lateness.empty() ? 0 : lateness[static_cast<size_t>(0.99 * (lateness.size() - 1))];
    result.over16 = static_cast<long>(std::count_if(lateness.begin(), lateness.end(), [](double late) { return late > 16.0; }));
    return result;
}

// The worst of the iterations: each iteration's time is its own, the hold-ups are the
// longest seen in any of them.
struct Worst
{
    GuiThreadBench::HoldUps holdUps;
    void add(benchmark::State& state, const GuiThreadBench::HoldUps& next, int points)
    {
        state.SetIterationTime(next.wallMsecs / 1e3);
        holdUps.longest = std::max(holdUps.longest, next.longest);
        holdUps.p99 = std::max(holdUps.p99, next.p99);
        holdUps.over16 += next.over16;
        state.counters["longest_hold_ms"] = holdUps.longest;
        state.counters["p99_hold_ms"] = holdUps.p99;
        state.counters["holds_over_16ms"] = static_cast<double>(holdUps.over16);
        state.counters["track_points"] = points;
    }
};

// The mission controller's prediction: requested on the GUI thread, made on a worker.
void BM_PredictionOnWorker(benchmark::State& state)
{
    Station* station = GuiThreadBench::openedStation(state, g_station);
    if (!station) {
        return;
    }
    MissionController* mission = station->plan->missionController();
    Worst worst;
    for (auto _ : state) {
        mission->unconditionallyClearPredictedPath();
        const GuiThreadBench::HoldUps holdUps = probe(
            [mission]() { QMetaObject::invokeMethod(mission, "_updatePathPredictor", Qt::DirectConnection); },
            [mission]() { return !mission->predictedWaypointPath().isEmpty(); });
        worst.add(state, holdUps, mission->predictedWaypointPath().count());
    }
}

// The same prediction through the vehicle's plugin, on the GUI thread.
void BM_PredictionOnGuiThread(benchmark::State& state)
{
    Station* station = GuiThreadBench::openedStation(state, g_station);
    if (!station) {
        return;
    }
    MissionController* mission = station->plan->missionController();
    Worst worst;
    for (auto _ : state) {
        QVariantList path;
        bool finished = false;
        const GuiThreadBench::HoldUps holdUps = probe(
            [&]() {
                QObject itemParent;
                QList<MissionItem*> items;
                MissionController::_convertToMissionItems(mission->visualItems(), items, &itemParent);
                float totalTime = 0;
                QVector<inter_waypoint_data_s> legs;
                station->vehicle->predictMissionFromWaypoints(items, path, totalTime, legs);
                finished = true;
            },
            [&]() { return finished; });
        worst.add(state, holdUps, path.count());
    }
}

}   // namespace

int main(int argc, char** argv)
{
    return GuiThreadBench::runInsideProgram<Station>(argc, argv, g_station, [](Station& station) {
        if (!openStation(station) && station.error.isEmpty()) {
            station.error = QStringLiteral("the station did not open");
        }
        benchmark::RegisterBenchmark("MissionPrediction/Worker", BM_PredictionOnWorker)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("MissionPrediction/GuiThread", BM_PredictionOnGuiThread)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    });
}
