#pragma once

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Utility/Result.h"

// Rays, planes and 2D polylines with ray intersection. Value types; any thread
// may use them.
namespace linalg {

template<typename T, int Dim>
struct Ray {
    using Vector = Eigen::Matrix<T, Dim, 1>;
    Vector origin = Vector::Zero();
    // Need not have unit length; a zero direction hits nothing.
    Vector direction = Vector::Zero();
};

template<typename T>
struct Plane {
    using Vector = Eigen::Matrix<T, 3, 1>;
    Vector point = Vector::Zero();
    // Need not have unit length; its orientation does not matter.
    Vector normal = Vector::Zero();

    std::optional<Vector> hit(const Ray<T, 3>& ray) const
    {
        const T q = normal.dot(ray.direction);
        if (std::abs(q) < T(1e-6)) {
            return std::nullopt;
        }
        const T t = normal.dot(point - ray.origin) / q;
        if (t < T(0)) {
            return std::nullopt;
        }
        return Vector(ray.origin + t * ray.direction);
    }
};

template<typename T>
class Path2 {
public:
    using Point = Eigen::Matrix<T, 2, 1>;
    using Points = std::vector<Point, Eigen::aligned_allocator<Point>>;

    static Result<Path2> create(Points points)
    {
        if (points.size() < 2) {
            util::Error error("Invalid path size");
            error.withContext("Path must contain at least 2 points");
            return tl::make_unexpected(std::move(error));
        }
        return Path2(std::move(points));
    }

    const Points& points() const { return _points; }

    // The intersection nearest to the ray's origin; of equally near points the
    // first in path order.
    std::optional<Point> hit(const Ray<T, 2>& ray) const
    {
        if (_points.size() < 2) {
            return std::nullopt;
        }
        std::optional<Point> best;
        T bestDistance = T(0);
        for (size_t i = 0; i + 1 < _points.size(); ++i) {
            const Point& a = _points[i];
            const Point& b = _points[i + 1];
            const Point s = b - a;
            const T lengthSq = s.squaredNorm();
            Point n = Point::Zero();
            if (lengthSq > T(0)) {
                n = Point(-s.y(), s.x()) / std::sqrt(lengthSq);
            }
            const T q = n.dot(ray.direction);
            if (std::abs(q) < T(1e-6)) {
                continue;
            }
            const T t = n.dot(a - ray.origin) / q;
            if (t < T(0)) {
                continue;
            }
            const Point p = ray.origin + t * ray.direction;
            const Point ap = p - a;
            if (ap.dot(s) < T(0) || ap.squaredNorm() > lengthSq) {
                continue;
            }
            const T distance = (p - ray.origin).squaredNorm();
            if (!best || distance < bestDistance) {
                best = p;
                bestDistance = distance;
            }
        }
        return best;
    }

private:
    explicit Path2(Points points) : _points(std::move(points)) {}

    Points _points;
};

} // namespace linalg
