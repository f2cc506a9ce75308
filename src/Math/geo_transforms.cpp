#include "geo_transforms.h"

#include <cmath>

#include <Eigen/Dense>

namespace geo_transforms {

namespace {

constexpr double kSemiMajor = 6378137.0;
constexpr double kEccSq = 0.0066943799901414;
constexpr double kOneMinusEccSq = 0.9933056200098586;

// Olson's constants.
constexpr double a1 = 42697.6727071805;
constexpr double a2 = 1823091254.6095066;
constexpr double a3 = 142.91722289827786;
constexpr double a4 = 4557728136.5237665;
constexpr double a5 = 42840.58993007878;
constexpr double a6 = 0.9933056200098586;

// Rotation taking an ECEF difference into NED at the reference.
Eigen::Matrix3d ecefToNedRotation(double lat, double lon)
{
    const double sLat = std::sin(lat);
    const double cLat = std::cos(lat);
    const double sLon = std::sin(lon);
    const double cLon = std::cos(lon);
    Eigen::Matrix3d r;
    r << -sLat * cLon, -sLat * sLon, cLat,
         -sLon, cLon, 0.0,
         -cLat * cLon, -cLat * sLon, -sLat;
    return r;
}

} // namespace

Eigen::Vector3d lla2ecef(const Eigen::Vector3d& lla)
{
    const double lat = lla.x();
    const double lon = lla.y();
    const double h = lla.z();
    const double sLat = std::sin(lat);
    const double n = kSemiMajor / std::sqrt(1.0 - kEccSq * sLat * sLat);
    return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
            (n * kOneMinusEccSq + h) * sLat};
}

Eigen::Vector3d ecef2lla(const Eigen::Vector3d& ecef)
{
    const double x = ecef.x();
    const double y = ecef.y();
    const double z = ecef.z();

    const double w = std::hypot(x, y);
    const double r = std::hypot(w, z);
    if (r < 100000.0) {
        return Eigen::Vector3d::Zero();
    }

    const double lon = std::atan2(y, x);
    const double w2 = w * w;
    const double z2 = z * z;
    const double r2 = r * r;
    const double c2 = w2 / r2;
    const double s2 = z2 / r2;
    double u = a2 / r;
    double v = a3 - a4 / r;

    double lat = 0.0;
    double s = 0.0;
    double c = 0.0;
    double ss = 0.0;
    if (c2 > 0.3) {
        s = (std::fabs(z) / r) * (1.0 + c2 * (a1 + u + s2 * v) / r);
        lat = std::asin(s);
        ss = s * s;
        c = std::sqrt(1.0 - ss);
    } else {
        c = (w / r) * (1.0 - s2 * (a5 - u - c2 * v) / r);
        lat = std::acos(c);
        ss = 1.0 - c * c;
        s = std::sqrt(ss);
    }

    const double g = 1.0 - kEccSq * ss;
    const double rg = kSemiMajor / std::sqrt(g);
    const double rf = a6 * rg;
    u = w - rg * c;
    v = std::fabs(z) - rf * s;
    const double f = c * u + s * v;
    const double m = c * v - s * u;
    const double p = m / (rf / g + f);

    lat += p;
    const double alt = f + m * p / 2.0;
    if (z < 0.0) {
        lat = -lat;
    }
    return {lat, lon, alt};
}

Eigen::Vector3d lla2ned(const Eigen::Vector3d& point, const Eigen::Vector3d& reference)
{
    const Eigen::Vector3d diff = lla2ecef(point) - lla2ecef(reference);
    return ecefToNedRotation(reference.x(), reference.y()) * diff;
}

Eigen::Vector3d ned2lla(const Eigen::Vector3d& ned, const Eigen::Vector3d& reference)
{
    const Eigen::Vector3d diff = ecefToNedRotation(reference.x(), reference.y()).transpose() * ned;
    return ecef2lla(lla2ecef(reference) + diff);
}

} // namespace geo_transforms
