#pragma once

#include <array>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtPositioning/QGeoCoordinate>

// Conversions between geographic coordinates and the other forms the program
// works in. The local north-east-down conversion here uses a sphere of radius
// 6371000 m and degrees; it is the model of map shapes and surveys. Augmented
// reality and terrain use the ellipsoidal transforms of geo_transforms.h.

// Values of the coordinate-unit setting (UnitsSettings::CoordinateUnits):
// 0 decimal degrees, 1 MGRS, 2 degrees-minutes-seconds. The unit is taken as an
// int so that the settings enumeration converts into it implicitly.
using OrvCoordinateUnits = int;

void convertGeoToNed(QGeoCoordinate coord, QGeoCoordinate origin, double* x, double* y, double* z);
void convertNedToGeo(double x, double y, double z, QGeoCoordinate origin, QGeoCoordinate* coord);

// Returns the UTM zone (1..60) or 0 when the point lies in a polar UPS area or
// cannot be converted.
int convertGeoToUTM(const QGeoCoordinate& coord, double& easting, double& northing);
bool convertUTMToGeo(double easting, double northing, int zone, bool southhemi, QGeoCoordinate& coord);

QString convertGeoToMGRS(const QGeoCoordinate& coord);
bool convertMGRSToGeo(QString mgrs, QGeoCoordinate& coord);
QGeoCoordinate convertMGRSToGeoCoord(QString mgrs);

// Latitude degrees, minutes, seconds, then longitude degrees, minutes, seconds.
std::array<double, 6> convertGeoToDmsArray(const QGeoCoordinate& coord);
QStringList convertGeoToDmsString(const QGeoCoordinate& coord);
bool convertDmsToGeo(QString lat, QString lon, QGeoCoordinate& coord);
QGeoCoordinate convertDmsStringToGeoCoord(QString lat, QString lon);

QStringList getCoordinateString(const QGeoCoordinate& coord, OrvCoordinateUnits unit);
