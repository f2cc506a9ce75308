#pragma once

#include <shapefil.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtPositioning/QGeoCoordinate>

#include "ShapeFileHelper.h"


// Reads a polygon of an ESRI shapefile: the first record that is a single-part polygon. The projection file beside it
// must declare WGS 84 geographic coordinates or a WGS 84 UTM zone; UTM
// vertices are converted to geographic coordinates.
class SHPFileHelper : public QObject
{
    Q_OBJECT

public:
    // As for KML files: a polygon of at most this many vertices, in a file of at most this size.
    static constexpr int kMaxVertices = 10000;
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    static ShapeFileHelper::ShapeType determineShapeType(const QString& file, QString& errorString);
    // note, when given, says which record of a file of several was used and why records
    // before it were passed over; empty for a file of one record.
    static bool loadPolygonFromFile(const QString& shpFile, QList<QGeoCoordinate>& vertices, QString& errorString,
                                    QString* note = nullptr);

private:
    static bool _validateSHPFiles(const QString& shpFile, int* utmZone, bool* utmSouthernHemisphere,
                                  QString& errorString);
    static SHPHandle _loadShape(const QString& shpFile, int* utmZone, bool* utmSouthernHemisphere,
                                QString& errorString);

    static constexpr const char* _errorPrefix = QT_TR_NOOP("SHP file load failed. %1");
};
