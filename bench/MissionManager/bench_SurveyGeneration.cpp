// Survey generation over a 1 km square and over a real concave outline of 266 vertices
// (about 3.6 km², test/MissionManager/data/survey-outline266.kml) at 25 m and 5 m line
// spacing: the survey's own line laying and clipping, beside a GEOS reference that lays
// the same lines and clips them with GEOSIntersection, in the same run; the whole edit of
// a survey item (rebuild, mission-item count, flight-path segments) over either area; and
// the convex decomposition of concave areas by reflex-vertex count, beside CGAL's optimal
// partition:
//   build/bench/MissionManager/bench_survey_generation

#include "KmlOutline.h"
#include "PlanItemTestSupport.h"

#include "CgalPartition.h"
#include "PlanMasterController.h"
#include "SurveyComplexItem.h"
#include "SurveyReference.h"
#include "FlightPathSegment.h"
#include "TerrainQueryScheduler.h"
#include "Math/OrvGeo.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QGeoCoordinate kOrigin(45.4671, -73.7578, 0);
// The 1 km square, clockwise, in the survey's local plane.
const QPolygonF kSquare(QVector<QPointF> { { 0, 0 }, { 1000, 0 }, { 1000, -1000 }, { 0, -1000 } });

struct Bench {
    PlanItemTestBed bed;
    std::unique_ptr<PlanMasterController> plan;
    // The 266-vertex outline: as read and in the survey's local plane (metres east and
    // north of its first vertex, which the survey takes as its origin).
    QList<QGeoCoordinate> outline;
    QPolygonF outlinePlane;
};
Bench* g_bench = nullptr;

QPolygonF closed(const QPolygonF& polygon)
{
    QPolygonF result = polygon;
    result << polygon.first();
    return result;
}

QPolygonF starPolygon(int k)
{
    QRandomGenerator random(1000 + k);
    QPolygonF polygon;
    const int n = 3 * k;
    for (int i = 0; i < n; ++i) {
        const double angle = -2.0 * M_PI * (i + 0.3 * random.generateDouble()) / n;
        const double radius = (i % 3 == 2) ? 35.0 + 10.0 * random.generateDouble() : 95.0 + 10.0 * random.generateDouble();
        polygon << QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return polygon;
}

// The survey's own laying and clipping of transects over outline (in the plane of origin),
// the transects' ends turned back into coordinates.
void surveyClip(benchmark::State& state, const QPolygonF& outline, const QGeoCoordinate& origin)
{
    const double spacing = static_cast<double>(state.range(0));
    const QPolygonF polygon = closed(outline);
    size_t lines = 0;
    for (auto _ : state) {
        QList<QLineF> clipped;
        SurveyComplexItem::_intersectLinesWithPolygon(SurveyComplexItem::_layLines(polygon, 0, spacing), polygon, clipped);
        QList<QGeoCoordinate> ends;
        for (const QLineF& line : clipped) {
            QGeoCoordinate a, b;
            convertNedToGeo(line.y1(), line.x1(), 0, origin, &a);
            convertNedToGeo(line.y2(), line.x2(), 0, origin, &b);
            ends << a << b;
        }
        lines = size_t(clipped.count());
        benchmark::DoNotOptimize(ends);
    }
    state.counters["transects"] = double(lines);
}

// The same lines clipped by GEOS.
void geosClip(benchmark::State& state, const QPolygonF& outline, const QGeoCoordinate& origin)
{
    const double spacing = static_cast<double>(state.range(0));
    GeosClipper geos;
    geos.setPolygon(outline);
    size_t lines = 0;
    for (auto _ : state) {
        QList<QGeoCoordinate> ends;
        lines = 0;
        for (const QLineF& line : SurveyComplexItem::_layLines(closed(outline), 0, spacing)) {
            QLineF span;
            if (geos.clip(line, span)) {
                QGeoCoordinate a, b;
                convertNedToGeo(span.y1(), span.x1(), 0, origin, &a);
                convertNedToGeo(span.y2(), span.x2(), 0, origin, &b);
                ends << a << b;
                ++lines;
            }
        }
        benchmark::DoNotOptimize(ends);
    }
    state.counters["transects"] = double(lines);
}

void BM_SurveyClip(benchmark::State& state)
{
    surveyClip(state, kSquare, kOrigin);
}

void BM_GeosClip(benchmark::State& state)
{
    geosClip(state, kSquare, kOrigin);
}

// The same laying and clipping over the real outline: a line that crosses a notch keeps
// its whole span, as the survey flies it.
void BM_SurveyClipOutline(benchmark::State& state)
{
    surveyClip(state, g_bench->outlinePlane, g_bench->outline.first());
    state.counters["vertices"] = double(g_bench->outlinePlane.count());
}

void BM_GeosClipOutline(benchmark::State& state)
{
    geosClip(state, g_bench->outlinePlane, g_bench->outline.first());
    state.counters["vertices"] = double(g_bench->outlinePlane.count());
}

// One edit of a survey item over the real outline, as the plan view makes it (the grid
// angle changes); with the concave split off and on. What the GUI thread spends: a
// decomposition past the exhaustive search's reach is not waited for here.
void BM_SurveyEditOutline(benchmark::State& state)
{
    SurveyComplexItem survey(g_bench->plan.get(), false, QString());
    survey.cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    survey.turnAroundDistance()->setRawValue(10);
    survey.splitConcavePolygons()->setRawValue(state.range(1) != 0);
    survey.cameraCalc()->adjustedFootprintSide()->setRawValue(double(state.range(0)));
    survey.cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
    survey.surveyAreaPolygon()->appendVertices(g_bench->outline);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        survey.gridAngle()->setRawValue((i++ % 2) ? 0.0 : 0.5);
        QCoreApplication::processEvents();
    }
    state.counters["transects"] = double(survey.transects().count());
}

// One edit of a survey item as the plan view makes it: the grid angle changes, the
// transects are rebuilt and the queued flight-path segments drawn.
void BM_SurveyEdit(benchmark::State& state)
{
    SurveyComplexItem survey(g_bench->plan.get(), false, QString());
    survey.cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    survey.turnAroundDistance()->setRawValue(10);
    survey.cameraCalc()->adjustedFootprintSide()->setRawValue(double(state.range(0)));
    survey.cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
    QList<QGeoCoordinate> area;
    for (const QPointF& point : kSquare) {
        QGeoCoordinate coordinate;
        convertNedToGeo(point.y(), point.x(), 0, kOrigin, &coordinate);
        area << coordinate;
    }
    survey.surveyAreaPolygon()->appendVertices(area);
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        survey.gridAngle()->setRawValue((i++ % 2) ? 0.0 : 0.5);
        QCoreApplication::processEvents();
    }
    state.counters["transects"] = double(survey.transects().count());
}

// What an edit sets off after it: the legs of the flight path sample the terrain under
// them (from the loopback terrain service's tiles, cached after the first pass) once
// their delay is over. The figure is the longest the GUI thread was held by one turn of
// its event loop from the edit until every leg was sampled.
void BM_SurveyEditTerrainSampling(benchmark::State& state)
{
    SurveyComplexItem survey(g_bench->plan.get(), false, QString());
    survey.cameraCalc()->cameraName()->setRawValue(CameraCalc::manualCameraName());
    survey.turnAroundDistance()->setRawValue(10);
    survey.cameraCalc()->adjustedFootprintSide()->setRawValue(double(state.range(0)));
    survey.cameraCalc()->adjustedFootprintFrontal()->setRawValue(20.0);
    survey.surveyAreaPolygon()->appendVertices(g_bench->outline);
    TerrainQueryScheduler* scheduler = TerrainQueryScheduler::shared(FlightPathSegment::kRequestDelayMsecs);
    auto drain = [scheduler]() {
        qint64 longest = 0;
        QElapsedTimer quiet;
        quiet.start();
        // Until nothing has been pending for a while (tiles still downloading keep legs
        // asking again).
        while (quiet.elapsed() < 300) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, turn.nsecsElapsed());
            if (scheduler->pendingCount() > 0) {
                quiet.restart();
            }
        }
        return longest;
    };
    drain();
    int i = 0;
    for (auto _ : state) {
        survey.gridAngle()->setRawValue((i++ % 2) ? 0.0 : 0.5);
        state.SetIterationTime(double(drain()) / 1e9);
    }
    state.counters["legs"] = double(survey.flightPathSegments()->count());
}

void BM_Decompose(benchmark::State& state)
{
    const QPolygonF polygon = starPolygon(int(state.range(0)));
    int pieces = 0;
    for (auto _ : state) {
        QList<QPolygonF> result;
        SurveyComplexItem::decomposeConvex(polygon, result);
        pieces = result.count();
    }
    state.counters["pieces"] = pieces;
    state.counters["exhaustive"] = state.range(0) <= SurveyComplexItem::exhaustiveReflexLimit ? 1 : 0;
}

void BM_CgalPartition(benchmark::State& state)
{
    const QPolygonF polygon = starPolygon(int(state.range(0)));
    int pieces = 0;
    for (auto _ : state) {
        pieces = cgalOptimalConvexPieceCount(polygon);
    }
    state.counters["pieces"] = pieces;
}

} // namespace

BENCHMARK(BM_SurveyClip)->Arg(25)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeosClip)->Arg(25)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurveyEdit)->Arg(25)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyClipOutline)->Arg(25)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeosClipOutline)->Arg(25)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurveyEditOutline)->Args({ 25, 0 })->Args({ 25, 1 })->Args({ 5, 0 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyEditTerrainSampling)->Arg(25)->Arg(5)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompose)->DenseRange(2, 8, 1)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalPartition)->DenseRange(2, 8, 1)->Arg(12)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    Bench bench;
    g_bench = &bench;
    bench.bed.start();
    bench.bed.reset();
    bench.plan = std::make_unique<PlanMasterController>(bench.bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    bench.outline = kmlOutline(QStringLiteral(SKYLOOM_SURVEY_OUTLINE));
    if (bench.outline.count() != 266) {
        std::fprintf(stderr, "the outline %s did not read as 266 vertices (%d)\n", SKYLOOM_SURVEY_OUTLINE, int(bench.outline.count()));
        return 1;
    }
    for (const QGeoCoordinate& vertex : bench.outline) {
        double north = 0, east = 0, down = 0;
        convertGeoToNed(vertex, bench.outline.first(), &north, &east, &down);
        bench.outlinePlane << QPointF(east, north);
    }
    bench.outlinePlane[0] = QPointF(0, 0);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench.plan.reset();
    bench.bed.stop();
    g_bench = nullptr;
    return 0;
}
