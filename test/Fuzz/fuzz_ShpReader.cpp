// The shapefile import on fuzzed files. One input holds the three files of a shapefile,
// .shp, .shx and .prj, as parts: a mutation mostly changes one of them.

#include "FuzzDriver.h"

#include "SHPFileHelper.h"
#include "ShapeFileHelper.h"

#include <shapefil.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace {

// Geographic: with this text the coordinates of the .shp part are degrees, as in the first and
// third seeds.
const QByteArray kWgs84Prj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
// Projected: the coordinates are metres, as in the second seed, whose easting of 465000 lies 35 km
// west of the zone's central meridian at 500000.
const QByteArray kUtm32NPrj =
    "PROJCS[\"WGS_1984_UTM_Zone_32N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\","
    "SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],PRIMEM[\"Greenwich\",0.0],"
    "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"]]";

// An unreadable file and an empty one give the same result, an empty array.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A shapefile of one polygon written by shapelib itself, as the three parts.
QByteArray shapefile(const QString& folder, const std::vector<std::pair<double, double>>& ring, const QByteArray& prj)
{
    // Each call writes the same file names again. That works because the bytes are read back
    // before the call returns.
    const QString base = folder + QStringLiteral("/seed");
    SHPHandle handle = SHPCreate(QFile::encodeName(base + QStringLiteral(".shp")).constData(), SHPT_POLYGON);
    if (!handle) {
        return QByteArray();
    }
    std::vector<double> x;
    std::vector<double> y;
    for (const auto& v : ring) {
        x.push_back(v.first);
        y.push_back(v.second);
    }
    // The polygon has a single part, whose vertices begin at index 0.
    const int start = 0;
    SHPObject* object = SHPCreateObject(SHPT_POLYGON, -1, 1, &start, nullptr, static_cast<int>(x.size()), x.data(),
                                        y.data(), nullptr, nullptr);
    // Shape number -1 appends the object as a new record.
    SHPWriteObject(handle, -1, object);
    SHPDestroyObject(object);
    // Closing is what completes the headers and the index on disk, so both files may be read only
    // after it.
    SHPClose(handle);
    // The .prj text goes straight into the third part without being written. The order .shp, .shx,
    // .prj is the one the target below takes the parts apart in.
    return Fuzz::joinParts({ readFile(base + QStringLiteral(".shp")), readFile(base + QStringLiteral(".shx")), prj });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("area"));
    const QString shp = base + QStringLiteral(".shp");

    Fuzz::Target target;
    target.name = QStringLiteral("ShpReader");
    // Each ring repeats its first vertex at the end. In the third, two vertices lie only 0.00001
    // degrees from the corner at -122.1, 37.4, about a metre, and its projection text goes on over
    // a second line.
    target.seeds = {
        shapefile(dir.path(), { { 8.0, 47.0 }, { 8.0, 47.1 }, { 8.1, 47.1 }, { 8.1, 47.0 }, { 8.0, 47.0 } }, kWgs84Prj),
        shapefile(dir.path(), { { 465000, 5246000 }, { 465000, 5247000 }, { 466000, 5247000 }, { 466000, 5246000 },
                                { 465000, 5246000 } }, kUtm32NPrj),
        shapefile(dir.path(), { { -122.1, 37.4 }, { -122.1, 37.40001 }, { -122.0, 37.5 }, { -122.0, 37.4 },
                                { -122.09999, 37.4 }, { -122.1, 37.4 } }, kWgs84Prj + "\nsecond line\n"),
    };
    // The binary entries give their length because a QByteArray made from a bare literal ends at
    // the first zero byte.
    target.dictionary = {
        "GEOGCS[\"GCS_WGS_1984\",", "PROJCS[\"WGS_1984_UTM_Zone_", "PROJCS[\"WGS_1984_UTM_Zone_60S\"",
        "PROJCS[\"WGS_1984_UTM_Zone_0N\"", "PROJCS[\"WGS_1984_UTM_Zone_999999999999N\"", "\n", "\r\n",
        QByteArray("\x00\x00\x27\x0a", 4), QByteArray("\xe8\x03\x00\x00", 4), QByteArray("\x05\x00\x00\x00", 4),
        QByteArray("\x01\x00\x00\x00", 4), QByteArray("\xff\xff\xff\x7f", 4), QByteArray("\x00\x00\x00\x80", 4),
        QByteArray("\x00\x00\x00\x00\x00\x00\xf0\x7f", 8), QByteArray("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8),
    };
    target.run = [&base, &shp](const QByteArray& input) {
        // Three parts come back even when a separator is lost, the absent ones empty, so the fixed
        // indexes below hold. All three files are written for each input, and none is left over
        // from the one before.
        const QList<QByteArray> parts = Fuzz::splitParts(input, 3);
        if (!Fuzz::writeFile(shp, parts.at(0)) || !Fuzz::writeFile(base + QStringLiteral(".shx"), parts.at(1))
            || !Fuzz::writeFile(base + QStringLiteral(".prj"), parts.at(2))) {
            return false;
        }
        QString error;
        // Run only for what it does with the file: its result is not looked at, and the outcome
        // rests on the load below.
        SHPFileHelper::determineShapeType(shp, error);
        QList<QGeoCoordinate> vertices;
        const bool loaded = SHPFileHelper::loadPolygonFromFile(shp, vertices, error);
        // The front end as the map polygon calls it.
        ShapeFileHelper::loadPolygonFromFile(shp, vertices, error);
        return loaded;
    };
    return Fuzz::run(target);
}
