// The plan's fence check of a large plan: 20,000 waypoints flown to and fro across a field
// of 2 km by 1 km, inside an inclusion polygon of 10,000 corners, with three exclusion
// circles of 40 m among the rows, the end action Return to Launch.
//
// BM_FenceCheckInPlan runs the plan view tool bar's check (checkImplausibility) from the
// call until its answer, with a 1 ms timer on the main thread: the longest turn (the
// longest stretch between two ticks, the call's own slice included), how many turns passed
// 16 ms and 50 ms, and the whole time until the answer. BM_FenceLayout lays the fence out
// as each check does; BM_FenceLeg weighs one leg of the flight against the fence alone,
// the legs taken in turn.
//
// A large survey: one survey of a field of 10 km by 4.2 km, transects 20 m apart and a
// photo every 20 m with the vehicle hovering for each (some 212,000 mission items and
// 106,000 legs), inside an inclusion polygon of 2,000 corners with three exclusion circles
// beside the field; as laid out in the editor (argument 0) and as opened from its plan
// file, its mission items those the file holds (argument 1). BM_SurveyFenceWarnings asks
// for the fence's warnings (fenceWarnings, within the call); BM_SurveyCheckInPlan runs the
// tool bar's check as BM_FenceCheckInPlan does; BM_SurveyLegs weighs the survey's legs
// against the fence alone, all of them.
//   build/bench/MissionManager/bench_fence_check

#include "PlanItemTestSupport.h"

#include "FenceGeometry.h"
#include "GeoFenceController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "OrvFenceCircle.h"
#include "OrvFencePolygon.h"
#include "FlightPathSegment.h"
#include "PlanMasterController.h"
#include "QmlObjectListModel.h"
#include "SimpleMissionItem.h"
#include "SurveyComplexItem.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QJsonArray>
#include <QTimer>
#include <QtMath>

#include <cmath>
#include <memory>

namespace {

constexpr int kRows = 50;
constexpr int kColumns = 400;
constexpr double kSpacing = 5;        // along a row, m
constexpr double kRowSpacing = 20;    // between rows, m
constexpr int kCorners = 10000;

const QGeoCoordinate kHome(47.3977, 8.5456, 488);

// Metres east (x) and north (y) of home.
QGeoCoordinate at(const QPointF& point)
{
    const double distance = std::hypot(point.x(), point.y());
    return distance > 0 ? kHome.atDistanceAndAzimuth(distance, qRadiansToDegrees(std::atan2(point.x(), point.y()))) : kHome;
}

struct Bench {
    PlanItemTestBed bed;
    std::unique_ptr<MissionCommandTree> tree;
    std::unique_ptr<PlanMasterController> plan;
    QList<QGeoCoordinate> flight;
    QList<QGeoCoordinate> corners;
    QList<QPointF> circles;
    // The survey, laid out and opened from its file.
    std::unique_ptr<PlanMasterController> surveys[2];
    QList<QGeoCoordinate> surveyCorners;
    QList<QPointF> surveyCircles;
    int surveyItems[2] = { 0, 0 };
};
Bench* g_bench = nullptr;

// The plan's own jobs done first: what is measured is the check.
void settle(MissionController* mission)
{
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300000
           && (mission->segmentBuildRunning() || mission->flightStatusWalkRunning() || mission->boundingWalkRunning())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

void addSurveyFence(Bench& bench, PlanMasterController* plan)
{
    GeoFenceController* fence = plan->geoFenceController();
    auto* polygon = new OrvFencePolygon(true, fence);
    polygon->appendVertices(bench.surveyCorners);
    fence->polygons()->append(polygon);
    for (const QPointF& centre : qAsConst(bench.surveyCircles)) {
        fence->circles()->append(new OrvFenceCircle(at(centre), 40, false, fence));
    }
}

void buildSurveys(Bench& bench)
{
    constexpr double kWidth = 10000;
    constexpr double kHeight = 4200;
    const QPointF south(0, 3000);   // the field's south-west corner
    const QPointF middle = south + QPointF(kWidth / 2, kHeight / 2);
    for (int i = 0; i < 2000; ++i) {
        const double angle = 2 * M_PI * i / 2000;
        // An ellipse about the field, a metre in and out.
        const double grow = 1 + (i % 2 == 0 ? 1.0 : -1.0) / 7000;
        bench.surveyCorners << at(middle + QPointF(0.8 * kWidth * grow * std::sin(angle), 0.9 * kHeight * grow * std::cos(angle)));
    }
    bench.surveyCircles = { south + QPointF(-300, -300), south + QPointF(kWidth + 300, kHeight / 2), south + QPointF(kWidth / 3, kHeight + 300) };

    // A plan of a take-off and a survey, in the fence.
    const auto newPlan = [&](std::unique_ptr<PlanMasterController>& plan) {
        plan = std::make_unique<PlanMasterController>(bench.bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
        MissionController* mission = plan->missionController();
        mission->start(false);
        plan->geoFenceController()->start(false);
        mission->settingsItem()->setCoordinate(kHome);
        mission->insertTakeoffItem(at(south - QPointF(50, 50)));
        addSurveyFence(bench, plan.get());
        return qobject_cast<SurveyComplexItem*>(mission->insertComplexMissionItem(SurveyComplexItem::name, at(middle), -1));
    };
    auto* survey = newPlan(bench.surveys[0]);
    survey->cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    survey->cameraCalc()->adjustedFootprintSide()->setRawValue(20.0);
    survey->cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
    survey->hoverAndCapture()->setRawValue(true);
    survey->surveyAreaPolygon()->clear();
    for (const QPointF& corner : { QPointF(0, 0), QPointF(kWidth, 0), QPointF(kWidth, kHeight), QPointF(0, kHeight) }) {
        survey->surveyAreaPolygon()->appendVertex(at(south + corner));
    }
    settle(bench.surveys[0]->missionController());
    QObject holder;
    QList<MissionItem*> items;
    survey->appendMissionItems(items, &holder, 0);
    bench.surveyItems[0] = items.count();

    // The same survey as a plan file holds it (whose items it keeps), read into a plan of
    // its own (a file of this size is larger than the plan view opens).
    QJsonArray saved;
    survey->save(saved);
    auto* reopened = newPlan(bench.surveys[1]);
    QString error;
    if (!reopened->load(saved.first().toObject(), reopened->sequenceNumber(), error)) {
        qWarning() << "the survey did not load:" << error;
    }
    settle(bench.surveys[1]->missionController());
    bench.surveyItems[1] = reopened->loadedMissionItems().count();
}

void buildPlan(Bench& bench)
{
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            bench.flight << at(QPointF(kSpacing * (row % 2 == 0 ? column : kColumns - 1 - column), kRowSpacing * row));
        }
    }
    const QPointF middle(kSpacing * (kColumns - 1) / 2, kRowSpacing * (kRows - 1) / 2);
    for (int i = 0; i < kCorners; ++i) {
        const double angle = 2 * M_PI * i / kCorners;
        // A boundary walked by a surveyor: a circle of 1.5 km, a metre in and out.
        const double radius = 1500 + (i % 2 == 0 ? 1.0 : -1.0);
        bench.corners << at(middle + QPointF(radius * std::sin(angle), radius * std::cos(angle)));
    }
    bench.circles = { QPointF(603, 407), QPointF(1255, 795), QPointF(1800, 203) };

    bench.plan = std::make_unique<PlanMasterController>(bench.bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    MissionController* mission = bench.plan->missionController();
    mission->start(false);
    bench.plan->geoFenceController()->start(false);
    mission->settingsItem()->setCoordinate(kHome);
    QmlObjectListModel* list = mission->visualItems();
    for (int i = 0; i + 1 < bench.flight.count(); ++i) {
        const QGeoCoordinate& where = bench.flight[i];
        MissionItem missionItem(i + 1, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, qQNaN(), where.latitude(),
                                where.longitude(), 50, true, false);
        list->append(new SimpleMissionItem(bench.plan.get(), false, missionItem, list));
    }
    mission->insertSimpleMissionItem(bench.flight.last(), -1);

    GeoFenceController* fence = bench.plan->geoFenceController();
    auto* polygon = new OrvFencePolygon(true, fence);
    polygon->appendVertices(bench.corners);
    fence->polygons()->append(polygon);
    for (const QPointF& centre : qAsConst(bench.circles)) {
        fence->circles()->append(new OrvFenceCircle(at(centre), 40, false, fence));
    }

    settle(mission);
}

// The tool bar's check from the call to its answer.
void measureCheck(benchmark::State& state, MissionController* mission)
{
    double longestMs = 0;
    int over16 = 0;
    int over50 = 0;
    double wholeMs = 0;
    int warnings = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer clock;
        qint64 last = 0;
        bool answered = false;
        const auto gap = [&]() {
            const qint64 now = clock.nsecsElapsed();
            const double ms = (now - last) / 1e6;
            last = now;
            longestMs = std::max(longestMs, ms);
            over16 += ms > 16 ? 1 : 0;
            over50 += ms > 50 ? 1 : 0;
        };
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, gap);
        const QMetaObject::Connection told
            = QObject::connect(mission, &MissionController::implausibilityChecked, [&](const QStringList& warned) {
                  warnings = warned.count();
                  answered = true;
                  loop.quit();
              });
        clock.start();
        ticker.start();
        mission->checkImplausibility();
        if (!answered) {
            loop.exec();
        }
        gap();
        wholeMs = clock.nsecsElapsed() / 1e6;
        ticker.stop();
        QObject::disconnect(told);
    }
    state.counters["longest_turn_ms"] = longestMs;
    state.counters["turns_over_16ms"] = benchmark::Counter(over16, benchmark::Counter::kAvgIterations);
    state.counters["turns_over_50ms"] = benchmark::Counter(over50, benchmark::Counter::kAvgIterations);
    state.counters["answer_ms"] = wholeMs;
    state.counters["warnings"] = warnings;
}

void BM_FenceCheckInPlan(benchmark::State& state)
{
    measureCheck(state, g_bench->plan->missionController());
    state.counters["items"] = g_bench->flight.count();
    state.counters["corners"] = kCorners;
}

void BM_SurveyFenceWarnings(benchmark::State& state)
{
    MissionController* mission = g_bench->surveys[state.range(0)]->missionController();
    int warnings = 0;
    for (auto _ : state) {
        warnings = mission->fenceWarnings().count();
    }
    state.counters["items"] = g_bench->surveyItems[state.range(0)];
    state.counters["warnings"] = warnings;
}

void BM_SurveyCheckInPlan(benchmark::State& state)
{
    measureCheck(state, g_bench->surveys[state.range(0)]->missionController());
    state.counters["items"] = g_bench->surveyItems[state.range(0)];
}

void BM_SurveyLegs(benchmark::State& state)
{
    PlanMasterController* plan = g_bench->surveys[0].get();
    auto* survey = qobject_cast<SurveyComplexItem*>(plan->missionController()->visualItems()->get(2));
    FenceGeometry fence;
    fence.addPolygon(g_bench->surveyCorners, true);
    for (const QPointF& centre : qAsConst(g_bench->surveyCircles)) {
        fence.addCircle(at(centre), 40, false);
    }
    QmlObjectListModel* segments = survey->flightPathSegments();
    QVector<FenceGeometry::Placed> ends(segments->count() + 1);
    for (int i = 0; i < segments->count(); ++i) {
        const auto* segment = segments->value<FlightPathSegment*>(i);
        fence.place(segment->coordinate1(), ends[i]);
        fence.place(segment->coordinate2(), ends[i + 1]);
    }
    int faults = 0;
    for (auto _ : state) {
        faults = 0;
        for (int i = 0; i + 1 < ends.count(); ++i) {
            faults += fence.legFault(ends[i], ends[i + 1]) != FenceGeometry::None ? 1 : 0;
        }
    }
    state.counters["legs"] = segments->count();
    state.counters["faults"] = faults;
}

// The fence laid out for a check, as each check lays it: its shapes on their planes and
// the polygon's edges filed.
void BM_FenceLayout(benchmark::State& state)
{
    for (auto _ : state) {
        FenceGeometry fence;
        fence.addPolygon(g_bench->corners, true);
        for (const QPointF& centre : qAsConst(g_bench->circles)) {
            fence.addCircle(at(centre), 40, false);
        }
        benchmark::DoNotOptimize(fence.shapeCount());
    }
    state.counters["corners"] = kCorners;
}

void BM_FenceLeg(benchmark::State& state)
{
    FenceGeometry fence;
    fence.addPolygon(g_bench->corners, true);
    for (const QPointF& centre : qAsConst(g_bench->circles)) {
        fence.addCircle(at(centre), 40, false);
    }
    QVector<FenceGeometry::Placed> placed(g_bench->flight.count());
    for (int i = 0; i < g_bench->flight.count(); ++i) {
        fence.place(g_bench->flight[i], placed[i]);
    }
    int leg = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fence.legFault(placed[leg], placed[leg + 1]));
        leg = (leg + 1) % (placed.count() - 1);
    }
    state.counters["corners"] = kCorners;
}

} // namespace

BENCHMARK(BM_FenceCheckInPlan)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FenceLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FenceLeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurveyFenceWarnings)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyCheckInPlan)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyLegs)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // As the program runs: no debug lines in the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    Bench bench;
    g_bench = &bench;
    bench.bed.start();
    bench.bed.resetForEditing();
    bench.tree = std::make_unique<MissionCommandTree>(bench.bed.plugins.get());
    buildPlan(bench);
    buildSurveys(bench);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (auto& survey : bench.surveys) {
        survey.reset();
    }
    bench.plan.reset();
    bench.tree.reset();
    bench.bed.stop();
    g_bench = nullptr;
    return 0;
}
