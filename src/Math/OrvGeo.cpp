#include "OrvGeo.h"

#include <algorithm>
#include <cmath>

#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>

namespace {

constexpr double kEarthRadius = 6371000.0;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kEpsilon = 2.220446049250313e-16;

// Wraps a longitude in degrees into -180..180 so that a point east or west of
// the antimeridian stays a valid coordinate.
double wrapLongitude(double lon)
{
    if (lon >= -180.0 && lon <= 180.0) {
        return lon;
    }
    double wrapped = std::fmod(lon + 180.0, 360.0);
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    return wrapped - 180.0;
}

} // namespace

GeoNedAngles geoNedAngles(double latitude, double longitude)
{
    const double lat = latitude * kDegToRad;
    return { std::sin(lat), std::cos(lat), longitude * kDegToRad };
}

void convertGeoToNed(const GeoNedAngles& coord, const GeoNedAngles& origin, double* north, double* east)
{
    const double sinLat = coord.sinLatitude;
    const double cosLat = coord.cosLatitude;
    const double dLon = coord.longitude - origin.longitude;
    const double cosDLon = std::cos(dLon);
    const double sinRefLat = origin.sinLatitude;
    const double cosRefLat = origin.cosLatitude;

    // Rounding may carry the cosine of the angle just past one for the same place at
    // another height (at 45.47 degrees, say): its arc cosine would be NaN.
    const double c = std::acos(std::clamp(sinRefLat * sinLat + cosRefLat * cosLat * cosDLon, -1.0, 1.0));
    const double k = (std::fabs(c) < kEpsilon) ? 1.0 : (c / std::sin(c));

    *north = k * (cosRefLat * sinLat - sinRefLat * cosLat * cosDLon) * kEarthRadius;
    *east = k * cosLat * std::sin(dLon) * kEarthRadius;
}

void convertGeoToNed(QGeoCoordinate coord, QGeoCoordinate origin, double* x, double* y, double* z)
{
    if (coord == origin) {
        *x = 0.0;
        *y = 0.0;
        *z = 0.0;
        return;
    }
    convertGeoToNed(geoNedAngles(coord.latitude(), coord.longitude()), geoNedAngles(origin.latitude(), origin.longitude()), x, y);
    *z = -(coord.altitude() - origin.altitude());
}

void convertNedToGeo(double x, double y, double z, QGeoCoordinate origin, QGeoCoordinate* coord)
{
    const double xRad = x / kEarthRadius;
    const double yRad = y / kEarthRadius;
    const double c = std::sqrt(xRad * xRad + yRad * yRad);
    const double sinC = std::sin(c);
    const double cosC = std::cos(c);

    const double refLonRad = origin.longitude() * kDegToRad;
    const double refLatRad = origin.latitude() * kDegToRad;
    const double refSinLat = std::sin(refLatRad);
    const double refCosLat = std::cos(refLatRad);

    double latRad = refLatRad;
    double lonRad = refLonRad;
    if (std::fabs(c) > kEpsilon) {
        latRad = std::asin(cosC * refSinLat + (xRad * sinC * refCosLat) / c);
        lonRad = refLonRad + std::atan2(yRad * sinC, c * refCosLat * cosC - xRad * refSinLat * sinC);
    }

    coord->setLatitude(latRad * kRadToDeg);
    coord->setLongitude(wrapLongitude(lonRad * kRadToDeg));
    coord->setAltitude(origin.altitude() - z);
}

int convertGeoToUTM(const QGeoCoordinate& coord, double& easting, double& northing)
{
    try {
        int zone = 0;
        bool northp = true;
        GeographicLib::UTMUPS::Forward(coord.latitude(), coord.longitude(), zone, northp, easting, northing,
                                       GeographicLib::UTMUPS::STANDARD, false);
        // UPS areas give zone 0; points GeographicLib cannot place give a
        // negative marker.
        return (zone >= 1 && zone <= 60) ? zone : 0;
    } catch (const GeographicLib::GeographicErr&) {
        return 0;
    }
}

bool convertUTMToGeo(double easting, double northing, int zone, bool southhemi, QGeoCoordinate& coord)
{
    try {
        double lat = 0.0;
        double lon = 0.0;
        GeographicLib::UTMUPS::Reverse(zone, !southhemi, easting, northing, lat, lon, false);
        coord.setLatitude(lat);
        coord.setLongitude(lon);
        return true;
    } catch (const GeographicLib::GeographicErr&) {
        return false;
    }
}

QString convertGeoToMGRS(const QGeoCoordinate& coord)
{
    std::string mgrs;
    try {
        int zone = 0;
        bool northp = true;
        double x = 0.0;
        double y = 0.0;
        GeographicLib::UTMUPS::Forward(coord.latitude(), coord.longitude(), zone, northp, x, y,
                                       GeographicLib::UTMUPS::STANDARD, false);
        GeographicLib::MGRS::Forward(zone, northp, x, y, coord.latitude(), 5, mgrs);
    } catch (const GeographicLib::GeographicErr&) {
        mgrs.clear();
    }

    const QString text = QString::fromStdString(mgrs);
    if (text.isEmpty()) {
        return text;
    }

    int lastLetter = text.length() - 1;
    while (lastLetter >= 0 && text.at(lastLetter).isDigit()) {
        --lastLetter;
    }
    if (lastLetter < 0) {
        return text;
    }

    const int digits = text.length() - lastLetter - 1;
    const int half = (digits + 1) / 2;
    const QString head = text.left(lastLetter + 1);
    const QString easting = text.mid(lastLetter + 1, half);
    const QString northing = text.mid(lastLetter + 1 + half);
    return head + QLatin1Char(' ') + easting + QLatin1Char(' ') + northing;
}

bool convertMGRSToGeo(QString mgrs, QGeoCoordinate& coord)
{
    mgrs.remove(QLatin1Char(' '));
    const std::string text = mgrs.toStdString();

    try {
        int zone = 0;
        int prec = 0;
        bool northp = true;
        double x = 0.0;
        double y = 0.0;
        GeographicLib::MGRS::Reverse(text, zone, northp, x, y, prec, true);
        double lat = 0.0;
        double lon = 0.0;
        GeographicLib::UTMUPS::Reverse(zone, northp, x, y, lat, lon, false);
        coord.setLatitude(lat);
        coord.setLongitude(lon);
        return true;
    } catch (const GeographicLib::GeographicErr&) {
        return false;
    }
}

QGeoCoordinate convertMGRSToGeoCoord(QString mgrs)
{
    QGeoCoordinate coord;
    if (mgrs.isEmpty()) {
        return coord;
    }
    (void) convertMGRSToGeo(mgrs, coord);
    return coord;
}

std::array<double, 6> convertGeoToDmsArray(const QGeoCoordinate& coord)
{
    std::array<double, 6> result{};
    const double values[2] = {coord.latitude(), coord.longitude()};
    for (int axis = 0; axis < 2; ++axis) {
        const double value = values[axis];
        const double a = std::fabs(value);
        const double whole = std::trunc(a);
        const double m = (a - whole) * 60.0;
        const double minutes = std::floor(m);
        result[axis * 3 + 0] = std::copysign(whole, value);
        result[axis * 3 + 1] = minutes;
        result[axis * 3 + 2] = (m - minutes) * 60.0;
    }
    return result;
}

QStringList convertGeoToDmsString(const QGeoCoordinate& coord)
{
    const QStringList parts = coord.toString(QGeoCoordinate::DegreesMinutesSeconds).split(QLatin1Char(','));
    if (parts.size() >= 2) {
        return {parts.at(0), parts.at(1)};
    }
    return {QString(), QString()};
}

namespace {

// Reads one axis of degrees, minutes and seconds. The numbers are separated by
// blanks or commas; degree signs, apostrophes and quotes may stand between
// them. A hemisphere letter S or W makes the value negative; an axis that does
// not hold exactly three numbers fails.
bool parseDmsAxis(const QString& input, double& value)
{
    static const QRegularExpression lettersRe(QStringLiteral("[A-Za-z]+"));
    static const QRegularExpression keepRe(QStringLiteral("[^0-9\\-\\., ]"));
    static const QRegularExpression splitRe(QStringLiteral("[^0-9\\-\\.]"));

    bool southOrWest = false;
    int words = 0;
    QRegularExpressionMatchIterator it = lettersRe.globalMatch(input);
    while (it.hasNext()) {
        const QString word = it.next().captured(0).toUpper();
        if (++words > 1) {
            return false;
        }
        if (word == QLatin1String("S") || word == QLatin1String("SOUTH") || word == QLatin1String("W") ||
            word == QLatin1String("WEST")) {
            southOrWest = true;
        } else if (word != QLatin1String("N") && word != QLatin1String("NORTH") && word != QLatin1String("E") &&
                   word != QLatin1String("EAST")) {
            return false;
        }
    }

    QString text = input;
    text.remove(keepRe);
    const QStringList parts = text.trimmed().split(splitRe, Qt::SkipEmptyParts);
    if (parts.size() != 3) {
        return false;
    }

    double numbers[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).toDouble(&ok);
        if (!ok || !std::isfinite(numbers[i])) {
            return false;
        }
    }

    const bool negative = std::signbit(numbers[0]) || southOrWest;
    const double magnitude = std::fabs(numbers[0]) + std::fabs(numbers[1]) / 60.0 + std::fabs(numbers[2]) / 3600.0;
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

bool convertDmsToGeo(QString lat, QString lon, QGeoCoordinate& coord)
{
    double latitude = 0.0;
    double longitude = 0.0;
    if (!parseDmsAxis(lat, latitude) || !parseDmsAxis(lon, longitude)) {
        return false;
    }
    coord.setLatitude(latitude);
    coord.setLongitude(longitude);
    return true;
}

QGeoCoordinate convertDmsStringToGeoCoord(QString lat, QString lon)
{
    QGeoCoordinate coord;
    if (convertDmsToGeo(lat, lon, coord)) {
        return QGeoCoordinate(coord.latitude(), coord.longitude());
    }
    return coord;
}

QStringList getCoordinateString(const QGeoCoordinate& coord, OrvCoordinateUnits unit)
{
    const QString notAvailable = QStringLiteral("N/A");
    auto number = [&notAvailable](double value) {
        return std::isnan(value) ? notAvailable : QString::number(value, 'f', 6);
    };

    switch (unit) {
    case 0: // decimal degrees
        return {QStringLiteral("Lat:"), number(coord.latitude()), QStringLiteral("Lon:"), number(coord.longitude())};
    case 1: { // MGRS
        const QString mgrs = convertGeoToMGRS(coord);
        return {QStringLiteral("MGRS:"), mgrs.isEmpty() ? notAvailable : mgrs};
    }
    case 2: { // degrees, minutes, seconds
        const QStringList dms = convertGeoToDmsString(coord);
        const QString latText = (dms.size() > 0 && !std::isnan(coord.latitude())) ? dms.at(0) : notAvailable;
        const QString lonText = (dms.size() > 1 && !std::isnan(coord.longitude())) ? dms.at(1) : notAvailable;
        return {QStringLiteral("Lat:"), latText, QStringLiteral("Lon:"), lonText};
    }
    default:
        return {};
    }
}

QString geoPositionRangeError(double latitude, double longitude, double altitude)
{
    // NaN compares false with everything: an unset value passes each test.
    if (std::fabs(latitude) > 90.0) {
        return QCoreApplication::translate("OrvGeo", "latitude %1 is outside -90 to 90").arg(latitude);
    }
    if (std::fabs(longitude) > 180.0) {
        return QCoreApplication::translate("OrvGeo", "longitude %1 is outside -180 to 180").arg(longitude);
    }
    if (std::fabs(altitude) > kOrvMaxAltitudeMeters) {
        return QCoreApplication::translate("OrvGeo", "altitude %1 m is outside -%2 to %2 m").arg(altitude).arg(kOrvMaxAltitudeMeters, 0, 'f', 0);
    }
    return QString();
}
