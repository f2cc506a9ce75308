#pragma once

#include <array>
#include <limits>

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

// A position's trigonometry for the conversion above, worked out once: a caller that lays
// many positions about many origins keeps it for each of them. The two-point form gives
// the north and east figures convertGeoToNed gives for positions other than the origin.
struct GeoNedAngles {
    double sinLatitude = 0;
    double cosLatitude = 1;
    double longitude = 0;   // radians
};
GeoNedAngles geoNedAngles(double latitude, double longitude);
void convertGeoToNed(const GeoNedAngles& coord, const GeoNedAngles& origin, double* north, double* east);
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

// Altitudes of plans and fences lie within this distance of their reference (sea level,
// home or terrain), in metres; an altitude beyond it is no place to send an aircraft.
constexpr double kOrvMaxAltitudeMeters = 100000.0;

// Empty when latitude, longitude and altitude are each either unset (NaN) or a real
// place: latitude -90 to 90, longitude -180 to 180 (degrees), altitude within
// kOrvMaxAltitudeMeters. Otherwise says what is out of range, for a message naming the
// item it belongs to, e.g. "latitude 95 is outside -90 to 90".
QString geoPositionRangeError(double latitude, double longitude, double altitude = std::numeric_limits<double>::quiet_NaN());
