/*
 * Reads one polygon out of an ESRI shapefile as geographic coordinates, or tells what shape type
 * the file holds. Both entry points open the file through _loadShape, which first takes the
 * projection from the .prj beside it; the resulting zone number, 0 for plain WGS84, decides later
 * how vertices are read. A load then walks the records that the .shp holds in full, stops at the
 * first usable polygon and thins its near-duplicate vertices. Failures come back as text in
 * errorString, and an empty errorString is what success means throughout.
 */
#include "SHPFileHelper.h"

#include <cmath>
#include <vector>

#include <shapefil.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>

#include "Math/OrvGeo.h"

namespace {

// In metres. It serves both thinning passes in readPolygonRecord: the tail of the ring against its
// start, and a vertex against the last one kept.
constexpr double kDuplicateDistance = 5.0;
// Metres per degree of latitude on the smallest sphere a distance is measured on.
constexpr double kMeridianMetresPerDegree = 6371000.0 * M_PI / 180.0;

// The haversine distance exactly as QGeoCoordinate::distanceTo computes it
// (mean earth radius 6371.0072 km), without building coordinate objects.
double haversineDistance(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double degToRad = M_PI / 180;
    const double dlat = (lat2 - lat1) * degToRad;
    // No wrap at the antimeridian is needed: the squared sine of half the difference repeats every
    // 360 degrees, so longitudes 179.9999 and -179.9999 come out as close neighbours.
    const double dlon = (lon2 - lon1) * degToRad;
    double haversineDlat = std::sin(dlat / 2.0);
    haversineDlat *= haversineDlat;
    double haversineDlon = std::sin(dlon / 2.0);
    haversineDlon *= haversineDlon;
    const double y = haversineDlat + std::cos(lat1 * degToRad) * std::cos(lat2 * degToRad) * haversineDlon;
    const double x = 2 * std::asin(std::sqrt(y));
    return x * 6371.0072 * 1000;
}

} // namespace

// Judges the projection by the first line of the .prj. On success utmZone is 0 for geographic
// WGS84 or 1 to 60 for UTM. The hemisphere flag is written only on success, so callers initialise
// it themselves.
bool SHPFileHelper::_validateSHPFiles(const QString& shpFile, int* utmZone, bool* utmSouthernHemisphere,
                                      QString& errorString)
{
    *utmZone = 0;
    errorString.clear();

    // The comparison is case-sensitive, so "area.SHP" is refused here. The check also guarantees
    // the four characters cut off below: "area.shp" gives "area.prj".
    if (!shpFile.endsWith(QStringLiteral(".shp"))) {
        errorString = tr(_errorPrefix).arg(tr("File is not a .shp file: %1").arg(shpFile));
        return false;
    }

    const QString prjFilename = shpFile.left(shpFile.length() - 4) + QStringLiteral(".prj");
    QFile prjFile(prjFilename);
    if (!prjFile.exists()) {
        errorString = tr(_errorPrefix).arg(tr("File not found: %1").arg(prjFilename));
        return false;
    }

    if (!prjFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorString = tr(_errorPrefix).arg(tr("PRJ file open failed: %1").arg(prjFile.errorString()));
        return false;
    }

    QTextStream stream(&prjFile);
    const QString line = stream.readLine();
    if (line.startsWith(QStringLiteral("GEOGCS[\"GCS_WGS_1984\","))) {
        *utmZone = 0;
        *utmSouthernHemisphere = false;
    } else if (line.startsWith(QStringLiteral("PROJCS[\"WGS_1984_UTM_Zone_"))) {
        // Group 1 is the zone number and group 2 the hemisphere letter: "..._Zone_33S" gives zone
        // 33, south. The pattern does not limit the number, so the range check below turns away a
        // zone such as 61.
        static const QRegularExpression regEx(QStringLiteral("^PROJCS\\[\"WGS_1984_UTM_Zone_(\\d+){1,2}([NS]{1})"));
        const QRegularExpressionMatch match = regEx.match(line);
        if (match.hasMatch() && match.lastCapturedIndex() == 2) {
            const int zone = match.captured(1).toInt();
            if (zone >= 1 && zone <= 60) {
                *utmZone = zone;
                *utmSouthernHemisphere = match.captured(2) == QLatin1String("S");
            }
        }
        // Still 0 means that the pattern did not match or the zone was out of range. Without this
        // error the caller would take the file for geographic WGS84.
        if (*utmZone == 0) {
            errorString = tr(_errorPrefix).arg(
                tr("UTM projection is not in supported format. Must be PROJCS[\"WGS_1984_UTM_Zone_##N/S"));
        }
    } else {
        errorString = tr(_errorPrefix).arg(tr("Only WGS84 or UTM projections are supported."));
    }

    return errorString.isEmpty();
}

// Returns an open handle with errorString empty, or nullptr with errorString set, never a mix.
// Callers rely on this and test either one. The caller owns the handle and must pass it to
// SHPClose.
SHPHandle SHPFileHelper::_loadShape(const QString& shpFile, int* utmZone, bool* utmSouthernHemisphere,
                                    QString& errorString)
{
    errorString.clear();

    if (!_validateSHPFiles(shpFile, utmZone, utmSouthernHemisphere, errorString)) {
        return nullptr;
    }

    // Checked before SHPOpen, so an oversized file is refused without the library touching it.
    if (QFileInfo(shpFile).size() > kMaxFileBytes) {
        errorString = tr(_errorPrefix).arg(tr("The file is %1 bytes; a SHP file of more than %2 MiB (%3 bytes) is not read.")
                                               .arg(QFileInfo(shpFile).size()).arg(kMaxFileBytes / (1024 * 1024)).arg(kMaxFileBytes));
        return nullptr;
    }
    SHPHandle shpHandle = SHPOpen(shpFile.toUtf8().constData(), "rb");
    if (!shpHandle) {
        errorString = tr(_errorPrefix).arg(tr("SHPOpen failed."));
    }
    return shpHandle;
}

ShapeFileHelper::ShapeType SHPFileHelper::determineShapeType(const QString& file, QString& errorString)
{
    ShapeFileHelper::ShapeType shapeType = ShapeFileHelper::Error;
    errorString.clear();

    int utmZone = 0;
    bool utmSouthernHemisphere = false;
    SHPHandle shpHandle = _loadShape(file, &utmZone, &utmSouthernHemisphere, errorString);
    // An empty errorString implies a valid handle here, so SHPGetInfo needs no null check.
    if (errorString.isEmpty()) {
        int cEntities = 0;
        int type = 0;
        SHPGetInfo(shpHandle, &cEntities, &type, nullptr, nullptr);
        // An empty file is reported before its type is looked at; loadPolygonFromFile tests in the
        // opposite order, so an empty point file gets a different message there. SHPT_POLYGONZ and
        // SHPT_POLYGONM are separate type values and count as unsupported.
        if (cEntities < 1) {
            errorString = tr(_errorPrefix).arg(tr("File does not contain a shape."));
        } else if (type == SHPT_POLYGON) {
            // A file of several polygons is a polygon file too: the load says which one it takes.
            shapeType = ShapeFileHelper::Polygon;
        } else {
            errorString = tr(_errorPrefix).arg(tr("No supported types found."));
        }
    }
    if (shpHandle) {
        SHPClose(shpHandle);
    }
    return shapeType;
}

namespace {

// The vertices of one polygon record as geographic coordinates, with the ring's closing
// repeat and vertices within 5 m of the kept one before them dropped. False with the
// reason when the record is no usable single-part polygon.
bool readPolygonRecord(SHPHandle handle, int record, int utmZone, bool utmSouthernHemisphere,
                       QList<QGeoCoordinate>& vertices, QString& reason)
{
    // The object belongs to this function and has to be destroyed on every way out, which is why
    // the vertex loop below breaks on an error instead of returning.
    SHPObject* shpObject = SHPReadObject(handle, record);
    if (!shpObject || shpObject->nSHPType == SHPT_NULL || shpObject->nVertices < 1) {
        reason = shpObject && shpObject->nSHPType != SHPT_NULL ? SHPFileHelper::tr("The polygon has no vertices.")
                                                                : SHPFileHelper::tr("File does not contain a shape.");
        if (shpObject) {
            SHPDestroyObject(shpObject);
        }
        return false;
    }
    // A hole is stored as a further part, so a polygon with a hole is refused too.
    if (shpObject->nParts != 1) {
        SHPDestroyObject(shpObject);
        reason = SHPFileHelper::tr("Only single part polygons are supported.");
        return false;
    }

    std::vector<double> latitudes;
    std::vector<double> longitudes;
    latitudes.reserve(size_t(shpObject->nVertices));
    longitudes.reserve(size_t(shpObject->nVertices));
    for (int i = 0; i < shpObject->nVertices; ++i) {
        const double x = shpObject->padfX[i];
        const double y = shpObject->padfY[i];
        // UTM vertices are easting and northing in metres and need converting. Otherwise x is
        // already the longitude and y the latitude, hence the swapped order when they are stored.
        if (utmZone) {
            QGeoCoordinate coord;
            if (!convertUTMToGeo(x, y, utmZone, utmSouthernHemisphere, coord)) {
                reason = SHPFileHelper::tr("UTM conversion failed for vertex %1 (%2, %3).")
                             .arg(i)
                             .arg(x, 0, 'f', 2)
                             .arg(y, 0, 'f', 2);
                break;
            }
            latitudes.push_back(coord.latitude());
            longitudes.push_back(coord.longitude());
        } else {
            // NaN compares false with everything and would slip through the range tests alone, so
            // finiteness is asked for first.
            if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(y) > 90.0 || std::fabs(x) > 180.0) {
                reason = SHPFileHelper::tr("Vertex %1 (%2, %3) is not a geographic coordinate.").arg(i).arg(x).arg(y);
                break;
            }
            latitudes.push_back(y);
            longitudes.push_back(x);
        }
    }
    SHPDestroyObject(shpObject);
    // The reason doubles as the failure flag of the loop, so the caller must pass it in empty.
    if (!reason.isEmpty()) {
        return false;
    }

    // Great-circle distance of two vertices. The meridian distance between their
    // latitudes is a lower bound of it, which settles many comparisons without the
    // trigonometry.
    auto closerThan = [&](size_t a, size_t b, double limit) {
        // Latitudes 0.0001 degrees apart are about 11.1 m along the meridian, beyond 5.01 m, so
        // the pair is settled here. The extra centimetre leaves room for rounding, so borderline
        // pairs go to the full formula.
        if (std::fabs(latitudes[a] - latitudes[b]) * kMeridianMetresPerDegree > limit + 0.01) {
            return false;
        }
        return haversineDistance(latitudes[a], longitudes[a], latitudes[b], longitudes[b]) < limit;
    };

    // Drop the ring's closing repeat and any trailing vertices within 5 m of the start.
    size_t count = latitudes.size();
    // A ring A B C D A shrinks to A B C D. The loop stops at three vertices, so trimming the tail
    // alone cannot take a polygon below the minimum.
    while (count > 3 && closerThan(count - 1, 0, kDuplicateDistance)) {
        --count;
    }

    // Drop vertices within 5 m of the kept one before them; the final vertex is never
    // compared with its predecessor.
    std::vector<size_t> kept;
    kept.reserve(count);
    if (count > 0) {
        kept.push_back(0);
    }
    // Comparing with the last kept vertex, not the direct neighbour, keeps dense lines alive: with
    // points every 3 m, the one at 3 m goes, the one at 6 m stays and the one at 9 m goes. Writing
    // j + 1 < count avoids the unsigned wrap of count - 1 at zero.
    for (size_t j = 1; j + 1 < count; ++j) {
        if (!closerThan(kept.back(), j, kDuplicateDistance)) {
            kept.push_back(j);
        }
    }
    if (count > 1) {
        kept.push_back(count - 1);
    }

    if (kept.size() < 3) {
        // A ring of one or two vertices has no inside: no polygon to take.
        reason = SHPFileHelper::tr("The polygon in the SHP file has %1 vertices; a polygon needs at least 3.").arg(kept.size());
        return false;
    }
    // The limit applies after thinning, so a record with more raw vertices can still pass.
    if (kept.size() > size_t(SHPFileHelper::kMaxVertices)) {
        reason = SHPFileHelper::tr("The polygon in the SHP file has %1 vertices; at most %2 are read.")
                     .arg(kept.size()).arg(SHPFileHelper::kMaxVertices);
        return false;
    }
    vertices.reserve(int(kept.size()));
    for (size_t index : kept) {
        QGeoCoordinate coord;
        coord.setLatitude(latitudes[index]);
        coord.setLongitude(longitudes[index]);
        vertices.append(coord);
    }
    return true;
}

// The records of the index whose bytes the .shp file holds in full: a file cut short
// (a copy that stopped, say) still has the index of the whole.
int recordsPresent(SHPHandle handle, const QString& shpFile, int listed)
{
    const qint64 size = QFileInfo(shpFile).size();
    int present = 0;
    for (int record = 0; record < listed && record < handle->nRecords; ++record) {
        // A record is its 8-byte header and its content.
        if (qint64(handle->panRecOffset[record]) + 8 + qint64(handle->panRecSize[record]) > size) {
            break;
        }
        ++present;
    }
    return present;
}

} // namespace

// On failure vertices and note stay empty and errorString holds the reason. A file cut short still
// loads if a usable polygon lies in the part that is there; the note then mentions it.
bool SHPFileHelper::loadPolygonFromFile(const QString& shpFile, QList<QGeoCoordinate>& vertices, QString& errorString,
                                        QString* note)
{
    errorString.clear();
    vertices.clear();
    if (note) {
        note->clear();
    }

    int utmZone = 0;
    bool utmSouthernHemisphere = false;
    SHPHandle shpHandle = _loadShape(shpFile, &utmZone, &utmSouthernHemisphere, errorString);
    if (!shpHandle) {
        return false;
    }

    int cEntities = 0;
    int type = 0;
    SHPGetInfo(shpHandle, &cEntities, &type, nullptr, nullptr);
    if (type != SHPT_POLYGON) {
        errorString = tr(_errorPrefix).arg(tr("File does not contain a polygon."));
    } else if (cEntities < 1) {
        errorString = tr(_errorPrefix).arg(tr("File does not contain a shape."));
    } else {
        // The first record that is a usable polygon; records before it that are not are
        // passed over, and the note says so.
        int used = -1;
        int firstSkipped = -1;
        QString firstReason;
        const int present = recordsPresent(shpHandle, shpFile, cEntities);
        // Each record gets a fresh list and reason, so a failed one leaves nothing behind. Records
        // after the first usable one are not examined.
        for (int record = 0; record < present && used < 0; ++record) {
            QList<QGeoCoordinate> coords;
            QString reason;
            if (readPolygonRecord(shpHandle, record, utmZone, utmSouthernHemisphere, coords, reason)) {
                used = record;
                vertices = coords;
            } else if (firstSkipped < 0) {
                firstSkipped = record;
                firstReason = reason;
            }
        }
        const QString cutShort = present < cEntities
                                     ? tr("The .shp file is cut short: it holds %1 of the %2 shapes its index (.shx) lists.")
                                           .arg(present)
                                           .arg(cEntities)
                                     : QString();
        if (used < 0) {
            // No skipped record means that the loop never ran, so present is 0 while the index
            // lists at least one shape. cutShort is then filled, and the error is never blank.
            errorString = tr(_errorPrefix).arg(firstSkipped < 0 ? cutShort : firstReason);
        } else if (note) {
            QStringList parts;
            if (!cutShort.isEmpty()) {
                parts << cutShort;
            }
            // Shapes are numbered from 1 for the user: with three present and the first unusable,
            // the note says that shape 2 was used and why shape 1 could not be read.
            if (present > 1) {
                parts << tr("The shapefile holds %1 shapes; shape %2 was used and the others were not loaded.")
                             .arg(present)
                             .arg(used + 1);
            }
            if (firstSkipped >= 0) {
                parts << tr("Shape %1 could not be read: %2").arg(firstSkipped + 1).arg(firstReason);
            }
            *note = parts.join(QLatin1Char(' '));
        }
    }

    // Reached on every path once the file is open, since the branches above set errorString
    // instead of returning.
    SHPClose(shpHandle);
    return errorString.isEmpty();
}
