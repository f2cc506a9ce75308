#include "SHPFileHelper.h"

#include <cmath>

#include <shapefil.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>

#include "Math/OrvGeo.h"

namespace {

constexpr double kDuplicateDistance = 5.0;

} // namespace

bool SHPFileHelper::_validateSHPFiles(const QString& shpFile, int* utmZone, bool* utmSouthernHemisphere,
                                      QString& errorString)
{
    *utmZone = 0;
    errorString.clear();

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
        static const QRegularExpression regEx(QStringLiteral("^PROJCS\\[\"WGS_1984_UTM_Zone_(\\d+){1,2}([NS]{1})"));
        const QRegularExpressionMatch match = regEx.match(line);
        if (match.hasMatch() && match.lastCapturedIndex() == 2) {
            const int zone = match.captured(1).toInt();
            if (zone >= 1 && zone <= 60) {
                *utmZone = zone;
                *utmSouthernHemisphere = match.captured(2) == QLatin1String("S");
            }
        }
        if (*utmZone == 0) {
            errorString = tr(_errorPrefix).arg(
                tr("UTM projection is not in supported format. Must be PROJCS[\"WGS_1984_UTM_Zone_##N/S"));
        }
    } else {
        errorString = tr(_errorPrefix).arg(tr("Only WGS84 or UTM projections are supported."));
    }

    return errorString.isEmpty();
}

SHPHandle SHPFileHelper::_loadShape(const QString& shpFile, int* utmZone, bool* utmSouthernHemisphere,
                                    QString& errorString)
{
    errorString.clear();

    if (!_validateSHPFiles(shpFile, utmZone, utmSouthernHemisphere, errorString)) {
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
    if (errorString.isEmpty()) {
        int cEntities = 0;
        int type = 0;
        SHPGetInfo(shpHandle, &cEntities, &type, nullptr, nullptr);
        if (cEntities == 1) {
            if (type == SHPT_POLYGON) {
                shapeType = ShapeFileHelper::Polygon;
            } else {
                errorString = tr(_errorPrefix).arg(tr("No supported types found."));
            }
        } else {
            errorString = tr(_errorPrefix).arg(tr("More than one entity found."));
        }
    }
    if (shpHandle) {
        SHPClose(shpHandle);
    }
    return shapeType;
}

bool SHPFileHelper::loadPolygonFromFile(const QString& shpFile, QList<QGeoCoordinate>& vertices, QString& errorString)
{
    errorString.clear();
    vertices.clear();

    int utmZone = 0;
    bool utmSouthernHemisphere = false;
    SHPHandle shpHandle = _loadShape(shpFile, &utmZone, &utmSouthernHemisphere, errorString);
    if (!shpHandle) {
        return false;
    }

    SHPObject* shpObject = nullptr;
    QList<QGeoCoordinate> coords;

    int cEntities = 0;
    int type = 0;
    SHPGetInfo(shpHandle, &cEntities, &type, nullptr, nullptr);
    if (type != SHPT_POLYGON) {
        errorString = tr(_errorPrefix).arg(tr("File does not contain a polygon."));
    } else if (cEntities < 1 || !(shpObject = SHPReadObject(shpHandle, 0))) {
        errorString = tr(_errorPrefix).arg(tr("File does not contain a shape."));
    } else if (shpObject->nParts != 1) {
        errorString = tr(_errorPrefix).arg(tr("Only single part polygons are supported."));
    } else if (shpObject->nVertices < 1) {
        errorString = tr(_errorPrefix).arg(tr("The polygon has no vertices."));
    } else {
        coords.reserve(shpObject->nVertices);
        for (int i = 0; i < shpObject->nVertices; ++i) {
            const double x = shpObject->padfX[i];
            const double y = shpObject->padfY[i];
            QGeoCoordinate coord;
            if (utmZone) {
                if (!convertUTMToGeo(x, y, utmZone, utmSouthernHemisphere, coord)) {
                    errorString = tr(_errorPrefix).arg(tr("UTM conversion failed for vertex %1 (%2, %3).")
                                                           .arg(i)
                                                           .arg(x, 0, 'f', 2)
                                                           .arg(y, 0, 'f', 2));
                    break;
                }
            } else {
                if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(y) > 90.0 || std::fabs(x) > 180.0) {
                    errorString = tr(_errorPrefix).arg(
                        tr("Vertex %1 (%2, %3) is not a geographic coordinate.").arg(i).arg(x).arg(y));
                    break;
                }
                coord.setLatitude(y);
                coord.setLongitude(x);
            }
            coords.append(coord);
        }
    }

    if (errorString.isEmpty()) {
        // Drop the ring's closing repeat and any trailing vertices within 5 m
        // of the start.
        const QGeoCoordinate firstVertex = coords.first();
        while (coords.count() > 3 && coords.last().distanceTo(firstVertex) < kDuplicateDistance) {
            coords.removeLast();
        }

        // Drop vertices within 5 m of the one before them; the final vertex is
        // never compared with its predecessor.
        int i = 0;
        while (i < coords.count() - 2) {
            if (coords[i].distanceTo(coords[i + 1]) < kDuplicateDistance) {
                coords.removeAt(i + 1);
            } else {
                ++i;
            }
        }
        vertices = coords;
    }

    if (shpObject) {
        SHPDestroyObject(shpObject);
    }
    SHPClose(shpHandle);

    return errorString.isEmpty();
}
