#pragma once

#include <shapefil.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtPositioning/QGeoCoordinate>

#include "ShapeFileHelper.h"


// Reads the single polygon of an ESRI shapefile. The projection file beside it
// must declare WGS 84 geographic coordinates or a WGS 84 UTM zone; UTM
// vertices are converted to geographic coordinates.
class SHPFileHelper : public QObject
{
    Q_OBJECT

public:
    static ShapeFileHelper::ShapeType determineShapeType(const QString& file, QString& errorString);
    static bool loadPolygonFromFile(const QString& shpFile, QList<QGeoCoordinate>& vertices, QString& errorString);

private:
    static bool _validateSHPFiles(const QString& shpFile, int* utmZone, bool* utmSouthernHemisphere,
                                  QString& errorString);
    static SHPHandle _loadShape(const QString& shpFile, int* utmZone, bool* utmSouthernHemisphere,
                                QString& errorString);

    static constexpr const char* _errorPrefix = QT_TR_NOOP("SHP file load failed. %1");
};
