// Survey generation over a 1 km square at 25 m and 5 m line spacing: the survey's own
// line laying and clipping, beside a GEOS reference that lays the same lines and clips
// them with GEOSIntersection, in the same run; the whole edit of a survey item (rebuild,
// mission-item count, flight-path segments); and the convex decomposition of concave
// areas by reflex-vertex count, beside CGAL's optimal partition:
//   build/bench/MissionManager/bench_survey_generation

#include "PlanItemTestSupport.h"

#include "CgalPartition.h"
#include "PlanMasterController.h"
#include "SurveyComplexItem.h"
#include "SurveyReference.h"
#include "Math/OrvGeo.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <cmath>
#include <memory>

namespace {

const QGeoCoordinate kOrigin(45.4671, -73.7578, 0);
// The 1 km square, clockwise, in the survey's local plane.
const QPolygonF kSquare(QVector<QPointF> { { 0, 0 }, { 1000, 0 }, { 1000, -1000 }, { 0, -1000 } });

struct Bench {
    PlanItemTestBed bed;
    std::unique_ptr<PlanMasterController> plan;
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

void BM_SurveyClip(benchmark::State& state)
{
    const double spacing = static_cast<double>(state.range(0));
    const QPolygonF polygon = closed(kSquare);
    size_t lines = 0;
    for (auto _ : state) {
        QList<QLineF> clipped;
        SurveyComplexItem::_intersectLinesWithPolygon(SurveyComplexItem::_layLines(polygon.boundingRect(), 0, spacing), polygon, clipped);
        QList<QGeoCoordinate> ends;
        for (const QLineF& line : clipped) {
            QGeoCoordinate a, b;
            convertNedToGeo(line.y1(), line.x1(), 0, kOrigin, &a);
            convertNedToGeo(line.y2(), line.x2(), 0, kOrigin, &b);
            ends << a << b;
        }
        lines = size_t(clipped.count());
        benchmark::DoNotOptimize(ends);
    }
    state.counters["transects"] = double(lines);
}

void BM_GeosClip(benchmark::State& state)
{
    const double spacing = static_cast<double>(state.range(0));
    GeosClipper geos;
    geos.setPolygon(kSquare);
    size_t lines = 0;
    for (auto _ : state) {
        QList<QGeoCoordinate> ends;
        lines = 0;
        for (const QLineF& line : SurveyComplexItem::_layLines(kSquare.boundingRect(), 0, spacing)) {
            QLineF span;
            if (geos.clip(line, span)) {
                QGeoCoordinate a, b;
                convertNedToGeo(span.y1(), span.x1(), 0, kOrigin, &a);
                convertNedToGeo(span.y2(), span.x2(), 0, kOrigin, &b);
                ends << a << b;
                ++lines;
            }
        }
        benchmark::DoNotOptimize(ends);
    }
    state.counters["transects"] = double(lines);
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

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bench.plan.reset();
    bench.bed.stop();
    g_bench = nullptr;
    return 0;
}
