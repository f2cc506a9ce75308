// The zone keeper's breach checks over 500 zones of 3000 corners each, beside GEOS
// prepared geometries in an STRtree on the same zones:
//   - the once-a-second check: the vehicle's position and its position 8 s ahead;
//   - the look-ahead of the 3 s check: 200 samples a metre apart (20 m/s for 10 s);
//   - the airspace manager's once-a-second check over the same zones as restriction
//     records: the position and the position 8 s ahead.
// Run by hand:
//   build/bench/Airspace/bench_geojson_breach_check

#include <benchmark/benchmark.h>

#include <QGeoCoordinate>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include <geos_c.h>

#include <unordered_set>
#include <vector>

#include "GeoJsonDisplay.h"
#include "GeoJsonFeature.h"

namespace {

// 500 zones at 25 a row make 20 rows. At these latitudes 0.04 degrees is about 3 km east-west and
// 4.4 km north-south, more than the 2.6 km a ring can measure across, so the rings do not overlap
// and a position lies in one zone at most.
constexpr int kZones = 500;
constexpr int kCorners = 3000;
constexpr int kColumns = 25;
constexpr double kSpacing = 0.04;          // degrees between zone centres
constexpr double kRadius = 1300.0;         // metres
const QGeoCoordinate kOrigin(46.5, 7.0);

struct Zone {
    std::vector<QGeoCoordinate> ring;       // closed
};

// The same zones for both: noisy rings around the cells of a grid.
const std::vector<Zone>& zones()
{
    // Built by the first call and shared from then on. The fixed seed gives the same rings in each
    // run, and a zone's place in this vector serves as its id on the Skyloom side and its index on
    // the GEOS side.
    static const std::vector<Zone> all = [] {
        std::vector<Zone> result;
        QRandomGenerator random(2026);
        for (int z = 0; z < kZones; ++z) {
            // Zone 27, for example, is row 1, column 2, with its centre at 46.54, 7.08.
            const QGeoCoordinate centre(kOrigin.latitude() + (z / kColumns) * kSpacing,
                                        kOrigin.longitude() + (z % kColumns) * kSpacing);
            Zone zone;
            zone.ring.reserve(kCorners + 1);
            for (int i = 0; i < kCorners; ++i) {
                // The radius varies from 1040 m to just under 1300 m while the azimuth grows by
                // 0.12 degrees a corner. The outline is ragged, but it goes round its centre once
                // and does not cross itself.
                const double r = kRadius * (0.8 + 0.2 * random.generateDouble());
                zone.ring.push_back(centre.atDistanceAndAzimuth(r, 360.0 * i / kCorners));
            }
            // Repeats the first corner, giving 3001 points. GEOS needs the first and last points
            // of a linear ring to be equal, and GeoJSON polygons are closed the same way.
            zone.ring.push_back(zone.ring.front());
            result.push_back(std::move(zone));
        }
        return result;
    }();
    return all;
}

// The zone keeper's collection of the zones, read from the GeoJSON of them.
struct SkyloomZones {
    GeoJsonFeatureCollection collection;
    SkyloomZones()
    {
        QJsonArray features;
        int id = 0;
        for (const Zone& zone : zones()) {
            QJsonArray ring;
            for (const QGeoCoordinate& c : zone.ring) {
                // GeoJSON puts longitude before latitude, the reverse of QGeoCoordinate's
                // constructor.
                ring.append(QJsonArray{ c.longitude(), c.latitude() });
            }
            features.append(QJsonObject{
                { QStringLiteral("geometry"), QJsonObject{ { QStringLiteral("type"), QStringLiteral("Polygon") },
                                                           { QStringLiteral("coordinates"), QJsonArray{ ring } } } },
                { QStringLiteral("properties"), QJsonObject{ { QStringLiteral("id"), QString::number(id) },
                                                             { QStringLiteral("name"), QStringLiteral("Zone %1").arg(id) } } } });
            ++id;
        }
        collection.parse(QJsonObject{ { QStringLiteral("features"), features } });
        for (const auto& feature : collection.getFeatures()) {
            // qDeleteAll frees the objects but leaves their pointers in the container, so the
            // clear has to follow it.
            qDeleteAll(feature->getDisplayObjects());
            feature->getDisplayObjects().clear();
        }
    }
};

// The same zones as GEOS prepared polygons in an STRtree.
struct GeosZones {
    // Passed to all the GEOS calls here. As a member initializer it is ready before the
    // constructor body makes its first call, and it is finished last in the destructor.
    GEOSContextHandle_t context = GEOS_init_r();
    std::vector<GEOSGeometry*> polygons;
    // prepared[i] belongs to polygons[i]. It refers to that polygon without owning it, so the
    // polygon has to outlive it.
    std::vector<const GEOSPreparedGeometry*> prepared;
    GEOSSTRtree* tree = nullptr;

    GeosZones()
    {
        tree = GEOSSTRtree_create_r(context, 10);
        for (const Zone& zone : zones()) {
            GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, static_cast<unsigned>(zone.ring.size()), 2);
            for (size_t i = 0; i < zone.ring.size(); ++i) {
                GEOSCoordSeq_setXY_r(context, sequence, static_cast<unsigned>(i), zone.ring[i].longitude(), zone.ring[i].latitude());
            }
            // The ring takes over the sequence, and the polygon below takes over the ring. Only
            // the polygon is left to be freed in the destructor.
            GEOSGeometry* shell = GEOSGeom_createLinearRing_r(context, sequence);
            GEOSGeometry* polygon = GEOSGeom_createPolygon_r(context, shell, nullptr, 0);
            polygons.push_back(polygon);
            prepared.push_back(GEOSPrepare_r(context, polygon));
            // The tree files the item under the polygon's bounding box. The item is the zone's
            // index cast to a pointer, not an address: zone 0 goes in as a null pointer, and the
            // query callback casts it back without dereferencing it.
            GEOSSTRtree_insert_r(context, tree, polygon, reinterpret_cast<void*>(polygons.size() - 1));
        }
    }
    ~GeosZones()
    {
        // The order matters: the tree and the prepared geometries go before the polygons they were
        // built from, and the context goes last because the other calls need it.
        GEOSSTRtree_destroy_r(context, tree);
        for (const GEOSPreparedGeometry* p : prepared) {
            GEOSPreparedGeom_destroy_r(context, p);
        }
        for (GEOSGeometry* g : polygons) {
            GEOSGeom_destroy_r(context, g);
        }
        GEOS_finish_r(context);
    }

    // What the tree's callback needs. GEOS takes a plain function pointer and one void*, so the
    // lambda in check() can capture nothing and gets its state through this struct.
    struct Query {
        GeosZones* zones;
        GEOSGeometry* point;
        int found;
        std::unordered_set<size_t>* into;
    };

    // The number of zones holding the point; with into, their indices go there too.
    int check(double lat, double lon, std::unordered_set<size_t>* into = nullptr)
    {
        // x is the longitude and y the latitude, as in the rings. The point is made and freed in
        // each call, so that cost is part of the measured check.
        Query query{ this, GEOSGeom_createPointFromXY_r(context, lon, lat), 0, into };
        // The tree offers only zones whose bounding box meets the point. The callback then runs
        // the exact test, since a point in a corner of the box can still lie outside the ring.
        GEOSSTRtree_query_r(
            context, tree, query.point,
            [](void* item, void* data) {
                auto* q = static_cast<Query*>(data);
                const size_t index = reinterpret_cast<size_t>(item);
                // The call returns 1 for true, 0 for false and 2 for an error, so comparing with 1
                // keeps an error from counting as a hit. A point exactly on the outline is not
                // contained.
                if (GEOSPreparedContains_r(q->zones->context, q->zones->prepared[index], q->point) == 1) {
                    ++q->found;
                    if (q->into) {
                        q->into->insert(index);
                    }
                }
            },
            &query);
        GEOSGeom_destroy_r(context, query.point);
        return query.found;
    }
};

// Built on the first call. The benchmarks call this and geosZones() before their timed loops,
// which keeps the parsing and the tree building out of the figures.
SkyloomZones& skyloomZones()
{
    static SkyloomZones z;
    return z;
}

GeosZones& geosZones()
{
    static GeosZones z;
    return z;
}

// A track across the grid, north-east at 20 m/s, one position a second.
std::vector<QGeoCoordinate> track()
{
    std::vector<QGeoCoordinate> positions;
    // Starts 300 m from the centre of zone 0, well inside its smallest radius of 1040 m, so the
    // first positions are breaches. The 999 steps of 20 m cover about 20 km, crossing some three
    // rows and four columns without leaving the grid.
    QGeoCoordinate c = kOrigin.atDistanceAndAzimuth(300, 200);
    for (int i = 0; i < 1000; ++i) {
        positions.push_back(c);
        c = c.atDistanceAndAzimuth(20.0, 40.0);
    }
    return positions;
}

// The same track's check both ways finds the same zones.
bool sameAnswers()
{
    for (const QGeoCoordinate& c : track()) {
        // Compares the number of zones found at each position, which is 0 or 1 on the GEOS side
        // because the rings do not overlap.
        const int ours = skyloomZones().collection.checkForBreaches(c, 50, 500).size();
        if (ours != geosZones().check(c.latitude(), c.longitude())) {
            return false;
        }
    }
    return true;
}

void BM_OneHertzCheck_Skyloom(benchmark::State& state)
{
    const std::vector<QGeoCoordinate> positions = track();
    const GeoJsonFeatureCollection& collection = skyloomZones().collection;
    // Runs before the timed loop, so the comparison is not measured. It also builds both sets of
    // zones.
    if (!sameAnswers()) {
        state.SkipWithError("GEOS finds other zones");
        return;
    }
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        // The modulo starts the track again after its 1000 positions, so the iteration count can
        // be whatever the library picks.
        const QGeoCoordinate& now = positions[i++ % positions.size()];
        // 8 s at 20 m/s is 160 m along the track's own bearing, about where the vehicle is eight
        // positions later.
        const QGeoCoordinate ahead = now.atDistanceAndAzimuth(8 * 20.0, 40.0);
        found += collection.checkForBreaches(now, 50, 500).size();
        found += collection.checkForBreaches(ahead, 50, 500).size();
    }
    benchmark::DoNotOptimize(found);
    // Divided by the iterations. A zone holding both positions counts twice in a tick, as the two
    // results are added without merging.
    state.counters["zones_found_per_tick"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneHertzCheck_Skyloom)->Unit(benchmark::kMicrosecond);

// Does the same two lookups a tick over the same track as the Skyloom benchmark, so the two times
// compare directly.
void BM_OneHertzCheck_GeosStrTree(benchmark::State& state)
{
    const std::vector<QGeoCoordinate> positions = track();
    GeosZones& geos = geosZones();
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        const QGeoCoordinate& now = positions[i++ % positions.size()];
        const QGeoCoordinate ahead = now.atDistanceAndAzimuth(8 * 20.0, 40.0);
        found += geos.check(now.latitude(), now.longitude());
        found += geos.check(ahead.latitude(), ahead.longitude());
    }
    benchmark::DoNotOptimize(found);
    state.counters["zones_found_per_tick"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneHertzCheck_GeosStrTree)->Unit(benchmark::kMicrosecond);

// 200 samples a metre apart from the position, as the look-ahead walks them.
void BM_LookAhead_Skyloom(benchmark::State& state)
{
    const std::vector<QGeoCoordinate> positions = track();
    const GeoJsonFeatureCollection& collection = skyloomZones().collection;
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        const QGeoCoordinate& now = positions[i++ % positions.size()];
        // 20 m/s for 10 s. The samples below are interpolated in degrees between the position and
        // this point.
        const QGeoCoordinate target = now.atDistanceAndAzimuth(200.0, 40.0);
        QSet<BreachInfo> future;
        // Starts at 1, so the position itself is not sampled: s = 1 is 1 m ahead and s = 200 is
        // the target.
        for (int s = 1; s <= 200; ++s) {
            const double f = s / 200.0;
            // Equal BreachInfo values from different samples merge in the set, so it is the
            // distinct ones that are counted below.
            future.unite(collection.checkForBreaches(
                QGeoCoordinate(now.latitude() + f * (target.latitude() - now.latitude()),
                               now.longitude() + f * (target.longitude() - now.longitude())),
                50, 500));
        }
        found += future.size();
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_LookAhead_Skyloom)->Unit(benchmark::kMillisecond);

void BM_LookAhead_GeosStrTree(benchmark::State& state)
{
    const std::vector<QGeoCoordinate> positions = track();
    GeosZones& geos = geosZones();
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        const QGeoCoordinate& now = positions[i++ % positions.size()];
        const QGeoCoordinate target = now.atDistanceAndAzimuth(200.0, 40.0);
        // As the look-ahead: the zones ahead, each once however many samples it holds.
        std::unordered_set<size_t> future;
        for (int s = 1; s <= 200; ++s) {
            const double f = s / 200.0;
            // The returned count is not used here. The hits gather in future, which starts empty
            // in each iteration.
            geos.check(now.latitude() + f * (target.latitude() - now.latitude()),
                       now.longitude() + f * (target.longitude() - now.longitude()), &future);
        }
        found += static_cast<int>(future.size());
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_LookAhead_GeosStrTree)->Unit(benchmark::kMillisecond);

} // namespace

// ---- the airspace manager's once-a-second check over the same zones as restriction
// records of a provider (position and position 8 s ahead), beside the same GEOS peer.

#include "AirspaceRestriction.h"
#include "AirspaceRestrictionProvider.h"
#include "TarvexonAirspaceManager.h"

namespace {

// A provider with a fixed set of restrictions, one polygon per zone. Its region, refresh and clear
// calls do nothing, so the records stay the same throughout the benchmark.
class BenchRestrictions : public AirspaceRestrictionProvider
{
public:
    BenchRestrictions()
    {
        int id = 0;
        for (const Zone& zone : zones()) {
            QList<QGeoCoordinate> path(zone.ring.begin(), zone.ring.end());
            _polygons.append(new AirspacePolygonRestriction(QGeoPolygon(path), QString::number(id++), Qt::red, Qt::red, 1.0f,
                                                            QString(), QString(), QString(), QString(), 3));
        }
    }
    // The restrictions are allocated with new in the constructor and held by the list, so they are
    // deleted together with it.
    ~BenchRestrictions() override { _polygons.deleteListAndContents(); }
    void setROI(const OrvGeoBoundingCube&, bool) override {}
    void refreshLoD(double, const QGeoRectangle&, bool) override {}
    bool removeItem(QString) override { return false; }
    void clearItems() override {}
    QmlObjectListModel* polygons() override { return &_polygons; }
    // The same model as polygons(), so both accessors show the same 500 records, while circles()
    // stays empty.
    QmlObjectListModel* dynamicPolygons() override { return &_polygons; }
    QmlObjectListModel* circles() override { return &_circles; }

private:
    QmlObjectListModel _polygons;
    QmlObjectListModel _circles;
};

class BenchAirspaceManager : public TarvexonAirspaceManager
{
public:
    // setToolbox runs in this constructor's body, where virtual calls already reach the overrides
    // below. Calls made from the base class's constructor would not.
    BenchAirspaceManager() : TarvexonAirspaceManager(nullptr, nullptr) { setToolbox(nullptr); }

protected:
    AirspaceRestrictionProvider* _instantiateAirspaceRestrictionProvider() override { return new BenchRestrictions; }
    AirspaceFlightPlanProvider* _instantiateAirspaceFlightPlanProvider() override { return nullptr; }
};

BenchAirspaceManager& airspaceManager()
{
    static BenchAirspaceManager manager;
    return manager;
}

void BM_AirspaceOneHertzCheck_Skyloom(benchmark::State& state)
{
    const std::vector<QGeoCoordinate> positions = track();
    BenchAirspaceManager& manager = airspaceManager();
    // The same track finds the same zones as GEOS.
    for (const QGeoCoordinate& c : positions) {
        // Passes the same point as present and future position, since only breachedNow() is
        // compared with GEOS here. This pass comes before the timed loop and is not measured.
        manager.checkBreaches(c, c, false);
        if (manager.breachedNow().size() != geosZones().check(c.latitude(), c.longitude())) {
            state.SkipWithError("GEOS finds other zones");
            return;
        }
    }
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        const QGeoCoordinate& now = positions[i++ % positions.size()];
        const QGeoCoordinate ahead = now.atDistanceAndAzimuth(8 * 20.0, 40.0);
        manager.checkBreaches(now, ahead, true);
        // Reads both results of the one call above, where the GeoJSON benchmark makes a separate
        // check for each position.
        found += manager.breachedNow().size() + manager.breachedFuture().size();
    }
    benchmark::DoNotOptimize(found);
    state.counters["zones_found_per_tick"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AirspaceOneHertzCheck_Skyloom)->Unit(benchmark::kMicrosecond);

} // namespace
