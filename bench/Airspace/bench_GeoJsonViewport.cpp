// The zone document matching its map lists to the viewport as the map pans over a file
// of 10,000 zones (fields 0.004 degrees square, 0.01 degrees apart, 100 a row), with a
// view of about a dozen of them:
//   - Skyloom: the document's own viewport update, which looks up the zones near the
//     view in a grid over their boxes;
//   - ScanAll: the same lists kept by testing every zone's box against the view and
//     adding or dropping it one row at a time, the way a plain scan does it.
// Both must show the same zones at every step. Run by hand:
//   build/bench/Airspace/bench_geojson_viewport

#include <benchmark/benchmark.h>

#include <QGeoRectangle>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <vector>

#include "GeoJsonDisplay.h"
#include "GeoJsonDocument.h"
#include "QmlObjectListModel.h"

namespace {

constexpr int kFields = 10000;
constexpr double kSide = 0.004;

QJsonObject fields()
{
    QJsonArray features;
    for (int i = 0; i < kFields; ++i) {
        const double w = 8.0 + (i % 100) * 0.01;
        const double s = 47.0 + (i / 100) * 0.01;
        const QJsonArray ring{ QJsonArray{ w, s }, QJsonArray{ w, s + kSide }, QJsonArray{ w + kSide, s + kSide },
                               QJsonArray{ w + kSide, s }, QJsonArray{ w, s } };
        features.append(QJsonObject{
            { QStringLiteral("geometry"), QJsonObject{ { QStringLiteral("type"), QStringLiteral("Polygon") },
                                                       { QStringLiteral("coordinates"), QJsonArray{ ring } } } },
            { QStringLiteral("properties"), QJsonObject{ { QStringLiteral("id"), QStringLiteral("F%1").arg(i) } } } });
    }
    return QJsonObject{ { QStringLiteral("features"), features } };
}

// A view of 0.035 by 0.03 degrees moving east along a row, then back, one field a step.
std::vector<QGeoRectangle> pan()
{
    std::vector<QGeoRectangle> views;
    for (int step = 0; step < 200; ++step) {
        const int column = step < 100 ? step : 199 - step;
        const double west = 8.0 + column * 0.0095 - 0.0013;
        views.emplace_back(QGeoCoordinate(47.5057, west), QGeoCoordinate(47.4757, west + 0.035));
    }
    return views;
}

GeoJsonDocument& document()
{
    static GeoJsonDocument* loaded = [] {
        auto* d = new GeoJsonDocument;
        d->parse(fields());
        return d;
    }();
    return *loaded;
}

// The plain scan's lists, over the same displays.
struct ScanAll {
    QmlObjectListModel polygons;

    void update(const QGeoRectangle& view)
    {
        for (GeoJsonDisplay* display : document().displays()) {
            if (display->boundingBox().intersects(view)) {
                polygons.appendIfNotPresent(display);
            } else {
                polygons.removeIfPresent(display);
            }
        }
    }
};

QList<QObject*> listOf(QmlObjectListModel& model)
{
    QList<QObject*> objects;
    for (int i = 0; i < model.count(); ++i) {
        objects << model[i];
    }
    std::sort(objects.begin(), objects.end());
    return objects;
}

bool sameZonesShown()
{
    ScanAll scan;
    for (const QGeoRectangle& view : pan()) {
        document().updateRenderedDisplay(view);
        scan.update(view);
        if (listOf(*document().getPolygonRestrictions()) != listOf(scan.polygons) || scan.polygons.count() == 0) {
            return false;
        }
    }
    return true;
}

void BM_ViewportPan_Skyloom(benchmark::State& state)
{
    if (!sameZonesShown()) {
        state.SkipWithError("the two show other zones");
        return;
    }
    const std::vector<QGeoRectangle> views = pan();
    size_t i = 0;
    for (auto _ : state) {
        document().updateRenderedDisplay(views[i++ % views.size()]);
    }
    state.counters["shown"] = document().getPolygonRestrictions()->count();
}
BENCHMARK(BM_ViewportPan_Skyloom)->Unit(benchmark::kMicrosecond);

void BM_ViewportPan_ScanAll(benchmark::State& state)
{
    const std::vector<QGeoRectangle> views = pan();
    ScanAll scan;
    size_t i = 0;
    for (auto _ : state) {
        scan.update(views[i++ % views.size()]);
    }
    state.counters["shown"] = scan.polygons.count();
}
BENCHMARK(BM_ViewportPan_ScanAll)->Unit(benchmark::kMicrosecond);

} // namespace
