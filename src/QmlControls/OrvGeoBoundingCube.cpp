/*
 * Measures and outlines a latitude/longitude box kept as two corners. isValid() is the gate for
 * the rest: on an invalid box the measures return 0, center() an invalid coordinate and
 * polygon2D() an empty list, so callers get no error. The corners are public and nothing is
 * cached, so each call works from their current values. polygon2D() builds on area() and center(),
 * and the comparison with a point list builds on polygon2D().
 */
#include "OrvGeoBoundingCube.h"

#include <QtMath>

#include <cmath>

OrvGeoBoundingCube::OrvGeoBoundingCube(QObject* parent)
    : QObject(parent)
{
    reset();
}

OrvGeoBoundingCube::OrvGeoBoundingCube(const QGeoCoordinate& northWest, const QGeoCoordinate& southEast, QObject* parent)
    : QObject(parent)
    , pointNW(northWest)
    , pointSE(southEast)
{
}

OrvGeoBoundingCube::OrvGeoBoundingCube(const OrvGeoBoundingCube& other, QObject* parent)
    : QObject(parent)
    , pointNW(other.pointNW)
    , pointSE(other.pointSE)
{
}

// Copies the corners only; the QObject part, such as the parent, stays as it was, since QObject
// itself cannot be assigned.
const OrvGeoBoundingCube& OrvGeoBoundingCube::operator=(const OrvGeoBoundingCube& other)
{
    pointNW = other.pointNW;
    pointSE = other.pointSE;
    return *this;
}

bool OrvGeoBoundingCube::operator==(const OrvGeoBoundingCube& other) const
{
    return pointNW == other.pointNW && pointSE == other.pointSE;
}

// Matches only the closed five-point outline in polygon2D()'s own order, starting and ending at
// the north-west corner and including its altitude. An invalid box has an empty outline, so it
// equals an empty list.
bool OrvGeoBoundingCube::operator==(const QList<QGeoCoordinate>& coordinates) const
{
    const QList<QGeoCoordinate> outline = polygon2D();
    if (coordinates.count() != outline.count()) {
        return false;
    }
    for (int i = 0; i < outline.count(); i++) {
        if (coordinates[i] != outline[i]) {
            return false;
        }
    }
    return true;
}

// The inverted box owners start from before widening it over their points: never valid.
void OrvGeoBoundingCube::reset()
{
    pointNW = QGeoCoordinate(MaxSouth, MaxEast, MaxAlt);
    pointSE = QGeoCoordinate(MaxNorth, MaxWest, MinAlt);
}

bool OrvGeoBoundingCube::crossesAntimeridian() const
{
    return pointSE.longitude() < pointNW.longitude();
}

bool OrvGeoBoundingCube::isValid() const
{
    // A box from west to east across the ±180° meridian is as valid as any other; the
    // reset box stays invalid through its inverted latitudes.
    return pointNW.isValid() && pointSE.isValid()
        && pointNW.latitude() > pointSE.latitude()
        && pointSE.longitude() != pointNW.longitude();
}

QGeoCoordinate OrvGeoBoundingCube::center() const
{
    if (!isValid()) {
        return QGeoCoordinate();
    }
    const double lat = ((pointSE.latitude() + 90.0) + (pointNW.latitude() + 90.0)) / 2.0 - 90.0;
    // Moving the east edge up a full turn keeps west below east, so the mean lies inside the box.
    // With west 175 and east -165, eastLon is 195 and the mean 185, which the wrap below turns
    // into -175.
    const double eastLon = pointSE.longitude() + (crossesAntimeridian() ? 360.0 : 0.0);
    double lon = ((pointNW.longitude() + 180.0) + (eastLon + 180.0)) / 2.0 - 180.0;
    if (lon > 180.0) {
        lon -= 360.0;
    }
    const double alt = (pointNW.altitude() + pointSE.altitude()) / 2.0;
    return QGeoCoordinate(lat, lon, alt);
}

double OrvGeoBoundingCube::width() const
{
    if (!isValid()) {
        return 0.0;
    }
    return pointNW.distanceTo(QGeoCoordinate(pointNW.latitude(), pointSE.longitude()));
}

double OrvGeoBoundingCube::height() const
{
    if (!isValid()) {
        return 0.0;
    }
    return pointNW.distanceTo(QGeoCoordinate(pointSE.latitude(), pointNW.longitude()));
}

double OrvGeoBoundingCube::area() const
{
    if (!isValid()) {
        return 0.0;
    }
    return (height() / 1000.0) * (width() / 1000.0);
}

double OrvGeoBoundingCube::radius() const
{
    if (!isValid()) {
        return 0.0;
    }
    return pointNW.distanceTo(pointSE) / 2.0;
}

QList<QGeoCoordinate> OrvGeoBoundingCube::polygon2D(double clipTo) const
{
    QList<QGeoCoordinate> coordinates;
    if (!isValid()) {
        return coordinates;
    }
    QGeoCoordinate nw = pointNW;
    QGeoCoordinate se = pointSE;
    if (clipTo > 0.0 && area() > clipTo) {
        // A square of clipTo km² around the centre.
        const QGeoCoordinate c = center();
        const double side = std::sqrt(clipTo);
        // Half the diagonal of the square, in metres: a clipTo of 4 km² gives a side of 2 km and
        // about 1414 m from the centre to each corner.
        const double halfDiagonal = std::sqrt(2.0 * (side / 2.0) * (side / 2.0)) * 1000.0;
        nw = c.atDistanceAndAzimuth(halfDiagonal, 315.0);
        se = c.atDistanceAndAzimuth(halfDiagonal, 135.0);
    }
    const double alt = se.altitude();
    coordinates << QGeoCoordinate(nw.latitude(), nw.longitude(), alt)
                << QGeoCoordinate(nw.latitude(), se.longitude(), alt)
                << QGeoCoordinate(se.latitude(), se.longitude(), alt)
                << QGeoCoordinate(se.latitude(), nw.longitude(), alt)
                << QGeoCoordinate(nw.latitude(), nw.longitude(), alt);
    return coordinates;
}
