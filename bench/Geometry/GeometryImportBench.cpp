// KML and shapefile import of a 100,000-vertex polygon, against the bare parse
// that each import stands on (QDomDocument for KML, shapelib reads for SHP).
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtXml/QDomDocument>

#include "KMLHelper.h"
#include "SHPFileHelper.h"

namespace {

// Measures how long two polygon importers take on one synthetic ring, next to cheaper baselines
// reading the same files. The ring is generated once and written to a temporary directory as a KML
// document and as a shapefile with its projection text. The cases fetch those paths through a
// shared lazily built object, then repeat open, read and check in the timed loop. A result of the
// wrong size marks its case as skipped with an error, so a partial read can't pass for a fast one.
constexpr int kVertices = 100000;

// A clockwise ring around Zurich, about 200 km across: its vertices lie about
// 7 m apart, so the shapefile import's 5 m filter keeps all of them.
std::vector<std::pair<double, double>> ring()
{
    std::vector<std::pair<double, double>> points;
    points.reserve(kVertices + 1);
    for (int i = 0; i < kVertices; ++i) {
        // The negative angle makes the ring clockwise, the winding shapefiles use for outer rings:
        // i = 0 gives the eastmost point (10.04, 47.37), and i = 25000 gives a = -pi/2, the
        // southmost (8.54, 46.37).
        const double a = -2.0 * M_PI * i / kVertices;
        points.push_back({8.54 + 1.5 * std::cos(a), 47.37 + 1.0 * std::sin(a)});
    }
    // Repeats the first point to close the ring, so the files hold kVertices + 1 points while the
    // imports are expected to return kVertices.
    points.push_back(points.front());
    return points;
}

// Owns the temporary directory, which is deleted with this object, so both paths are valid only
// while it lives.
struct Files {
    QTemporaryDir dir;
    QString kml;
    QString shp;

    Files()
    {
        const auto points = ring();
        kml = dir.filePath(QStringLiteral("area.kml"));
        QFile file(kml);
        file.open(QIODevice::WriteOnly);
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                          "<Document><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>\n";
        for (const auto& p : points) {
            // KML order is longitude, latitude, altitude, so the first tuple reads
            // 10.0400000,47.3700000,0. Seven decimals resolve about a centimetre, far below the
            // vertex spacing.
            text += QByteArray::number(p.first, 'f', 7) + ',' + QByteArray::number(p.second, 'f', 7) + ",0 ";
        }
        text += "\n</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>\n";
        file.write(text);
        file.close();

        shp = dir.filePath(QStringLiteral("area.shp"));
        std::vector<double> x;
        std::vector<double> y;
        for (const auto& p : points) {
            x.push_back(p.first);
            y.push_back(p.second);
        }
        SHPHandle handle = SHPCreate(shp.toUtf8().constData(), SHPT_POLYGON);
        SHPObject* object = SHPCreateSimpleObject(SHPT_POLYGON, int(x.size()), x.data(), y.data(), nullptr);
        // Index -1 appends the object as a new record, which becomes shape 0, the one the read
        // cases ask for.
        SHPWriteObject(handle, -1, object);
        SHPDestroyObject(object);
        SHPClose(handle);
        // The projection text shares the shapefile's base name, which is how readers pair the two.
        // It declares WGS 84 in degrees, matching the ring's values.
        QFile prj(dir.filePath(QStringLiteral("area.prj")));
        prj.open(QIODevice::WriteOnly);
        prj.write("GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
                  "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]");
    }
};

Files& files()
{
    // Built on the first call and reused by later ones, so the cases read identical files; its
    // destruction at program exit removes them.
    static Files f;
    return f;
}

void BM_KmlBareDomParse(benchmark::State& state)
{
    for (auto _ : state) {
        // Opened anew in each iteration, so the file read counts in the time along with the parse.
        QFile file(files().kml);
        file.open(QIODevice::ReadOnly);
        QDomDocument doc;
        // Held to a parsed document, as the import is held to its vertices.
        if (!doc.setContent(&file, false)) {
            state.SkipWithError("parse failed");
            return;
        }
        benchmark::DoNotOptimize(doc);
    }
}

void BM_KmlPolygonImport(benchmark::State& state)
{
    for (auto _ : state) {
        QList<QGeoCoordinate> vertices;
        QString error;
        KMLHelper::loadPolygonFromFile(files().kml, vertices, error);
        // One less than the points in the file: the closing duplicate must not come back as a
        // vertex.
        if (vertices.size() != kVertices) {
            state.SkipWithError("unexpected vertex count");
        }
        benchmark::DoNotOptimize(vertices);
    }
}

void BM_ShpBareShapelibRead(benchmark::State& state)
{
    for (auto _ : state) {
        SHPHandle handle = SHPOpen(files().shp.toUtf8().constData(), "rb");
        int entities = 0;
        int type = 0;
        SHPGetInfo(handle, &entities, &type, nullptr, nullptr);
        SHPObject* object = handle ? SHPReadObject(handle, 0) : nullptr;
        // Held to the whole ring, as the import is held to its vertices.
        if (!object || object->nVertices != kVertices + 1 || entities != 1) {
            // The open or the read may have failed, so only what was obtained is released before
            // leaving.
            if (object) {
                SHPDestroyObject(object);
            }
            if (handle) {
                SHPClose(handle);
            }
            state.SkipWithError("read failed");
            return;
        }
        // Index 100000 is the closing point. Using a value from the end of the array keeps the
        // compiler from discarding the read.
        benchmark::DoNotOptimize(object->padfX[object->nVertices - 1]);
        SHPDestroyObject(object);
        SHPClose(handle);
    }
}

// The bare read plus building the coordinate list the import hands out: the
// floor of any import that returns QGeoCoordinate objects.
void BM_ShpBareReadIntoCoordinates(benchmark::State& state)
{
    for (auto _ : state) {
        SHPHandle handle = SHPOpen(files().shp.toUtf8().constData(), "rb");
        SHPObject* object = handle ? SHPReadObject(handle, 0) : nullptr;
        if (!object || object->nVertices != kVertices + 1) {
            if (object) {
                SHPDestroyObject(object);
            }
            if (handle) {
                SHPClose(handle);
            }
            state.SkipWithError("read failed");
            return;
        }
        QList<QGeoCoordinate> vertices;
        // Sized up front so that list regrowth doesn't add to the floor being measured.
        vertices.reserve(object->nVertices);
        for (int i = 0; i < object->nVertices; ++i) {
            QGeoCoordinate coord;
            // Shapefile X is longitude and Y is latitude, so the first vertex has padfY 47.37 as
            // latitude and padfX 10.04 as longitude.
            coord.setLatitude(object->padfY[i]);
            coord.setLongitude(object->padfX[i]);
            vertices.append(coord);
        }
        benchmark::DoNotOptimize(vertices);
        SHPDestroyObject(object);
        SHPClose(handle);
    }
}

void BM_ShpPolygonImport(benchmark::State& state)
{
    for (auto _ : state) {
        QList<QGeoCoordinate> vertices;
        QString error;
        SHPFileHelper::loadPolygonFromFile(files().shp, vertices, error);
        // Both a dropped vertex and a kept closing point fail this check: 100001 points are stored
        // and 100000 are expected.
        if (vertices.size() != kVertices) {
            state.SkipWithError("unexpected vertex count");
        }
        benchmark::DoNotOptimize(vertices);
    }
}

} // namespace

BENCHMARK(BM_KmlBareDomParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmlPolygonImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShpBareShapelibRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShpBareReadIntoCoordinates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShpPolygonImport)->Unit(benchmark::kMillisecond);
