/*
 * Turns mission waypoints into a path of arcs and straight lines with one turning radius, and
 * delivers it as sampled coordinates, segment records and JSON. Waypoints are projected onto a
 * flat frame in metres (x east, y north, angles anticlockwise from east), given headings, and
 * joined pair by pair with the shortest of six arc and line combinations. Altitudes are then
 * spread over the pieces, tiny pieces dropped, and the rest converted back to degrees. The steps
 * hand over their results through _origin, _speed, _radius, _waypointPairs, _path and
 * _sampledPoints, so the origin must be set before projecting and the radius before building
 * circles.
 */
#include "DubinsPathPredictor.h"

#include <QJsonArray>

#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

using namespace Dubins;

namespace {

constexpr double kEarthRadius = 6371000.0;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDoubleEpsilon = 2.220446049250313e-16;
constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kMinPieceLength = 0.01;   // m; shorter pieces are dropped
constexpr int32_t kNavWaypoint = 16;
constexpr int32_t kDoChangeSpeed = 178;

// Callers pass their own __func__ as the second argument, so the printed line names the method
// that met the problem.
void report(const char* what, const char* where)
{
    std::cout << what << where << std::endl;
}

}

// The length is the flat distance, taken once from x and y; altitudes assigned to the piece later
// do not enter into it.
Line::Line(const Pose& start_, const Pose& end_)
    : start(start_)
    , end(end_)
    , length(std::hypot(end_.x - start_.x, end_.y - start_.y))
{
}

Curve::Curve(const Pose& start_, const Pose& end_, const Pose& center_, dubins_type_s type_, double radius_, double angle)
    : start(start_)
    , end(end_)
    , center(center_)
    , radius(radius_)
    , type(type_)
{
    // A straight piece has no centre or radius, so it has to be a Line; the type here must name a
    // turn direction.
    if (type_ == STRAIGHT) {
        throw std::invalid_argument("Curve type must not be STRAIGHT.");
    }
    if (radius_ <= 0) {
        throw std::invalid_argument("Radius must be greater than 0.");
    }
    // Floor rather than truncation brings negative angles into the range from 0 up to, but not
    // including, a full turn: -90 degrees becomes 270. A full turn therefore becomes 0, so a Curve
    // cannot stand for a complete loop.
    arcAngle = angle - kTwoPi * std::floor(angle / kTwoPi);
    arcLength = arcAngle * radius;
}

// Start and end are the same pose and the angle is 0, so the result is a carrier for centre,
// radius and turn direction, with zero arc length. The word builders read its centre and type and
// make new curves for the real arcs.
Curve Curve::createCircle(const Pose& center, const Pose& pose, double radius, dubins_type_s type)
{
    return Curve(pose, pose, center, type, radius, 0);
}

// ---------------------------------------------------------------------------
// Entry

void DubinsPathPredictor::generateDubinsPath(const QVector<mission_item_s>& items, std::vector<std::unique_ptr<segment_s>>& segments,
                                             QVector<QGeoCoordinate>& coordinates, double& speed)
{
    // Comes first because the projection of each waypoint measures from _origin.
    _setOrigin(items);
    _generateDubinsPathMeters2d(items);
    // Read back only after the path is generated, since a speed change among the items can replace
    // _speed on the way.
    speed = _speed;

    _samplePoints();
    QVector<QGeoCoordinate> sampled;
    sampled.reserve(static_cast<int>(_sampledPoints.size()));
    for (const SampledPoint& point : _sampledPoints) {
        const std::pair<double, double> geo = _convertNedToGeo(point.y, point.x, _origin);
        // the sampled path carries the origin's altitude
        sampled.append(QGeoCoordinate(geo.first, geo.second, _origin.altitude));
    }
    // The coordinates replace what the caller passed in, whereas the segment records below are
    // appended to the caller's vector.
    coordinates = sampled;

    // Works from _path again and not from the samples, so the records keep exact end points,
    // altitudes, radii and arc angles whatever the sample count.
    for (const SegmentPtr& piece : _convertDubinsPathToGeo()) {
        if (const Curve* curve = dynamic_cast<const Curve*>(piece.get())) {
            segments.push_back(_toCurve_s(*curve));
        } else if (const Line* line = dynamic_cast<const Line*>(piece.get())) {
            segments.push_back(_toLine_s(*line));
        } else {
            report("Invalid segment type in ", __func__);
        }
    }
}

// Writes segments in path order. The x fields hold latitude and the y fields longitude, both in
// degrees, because the records come from _convertDubinsPathToGeo; lengths and radii stay in
// metres.
QJsonObject DubinsPathPredictor::toJson(const std::vector<std::unique_ptr<segment_s>>& segments, double speed) const
{
    QJsonArray elements;
    for (const std::unique_ptr<segment_s>& segment : segments) {
        QJsonObject element;
        if (const curve_s* curve = dynamic_cast<const curve_s*>(segment.get())) {
            element[QStringLiteral("type")] = QStringLiteral("circle");
            element[QStringLiteral("center_x_degree")] = curve->center.position.x;
            element[QStringLiteral("center_y_degree")] = curve->center.position.y;
            element[QStringLiteral("start_x_degree")] = curve->start.position.x;
            element[QStringLiteral("start_y_degree")] = curve->start.position.y;
            element[QStringLiteral("start_z_asml_m")] = curve->start.position.z;
            element[QStringLiteral("end_x_degree")] = curve->end.position.x;
            element[QStringLiteral("end_y_degree")] = curve->end.position.y;
            element[QStringLiteral("end_z_asml_m")] = curve->end.position.z;
            // The heading at the end of the arc, still in the local frame: radians anticlockwise
            // from east, not a compass bearing.
            element[QStringLiteral("theta_radians")] = curve->end.theta;
            element[QStringLiteral("length")] = curve->length;
            element[QStringLiteral("radius_m")] = curve->radius;
            // True for a left, anticlockwise turn and false for a right one.
            element[QStringLiteral("reverse")] = curve->type != RIGHT;
        } else if (const line_s* line = dynamic_cast<const line_s*>(segment.get())) {
            element[QStringLiteral("type")] = QStringLiteral("line");
            element[QStringLiteral("a_x_degree")] = line->a.position.x;
            element[QStringLiteral("a_y_degree")] = line->a.position.y;
            element[QStringLiteral("a_z_asml_m")] = line->a.position.z;
            element[QStringLiteral("b_x_degree")] = line->b.position.x;
            element[QStringLiteral("b_y_degree")] = line->b.position.y;
            element[QStringLiteral("b_z_asml_m")] = line->b.position.z;
        } else {
            report("Invalid segment type in ", __func__);
        }
        // Runs for an unrecognised segment too, which leaves an empty object in its place and
        // keeps the array indices in step with the segments.
        elements.append(element);
    }

    QJsonObject path;
    path[QStringLiteral("elements")] = elements;
    path[QStringLiteral("flight_speed")] = speed;
    return path;
}

// ---------------------------------------------------------------------------
// Waypoints in the local frame

void DubinsPathPredictor::_setOrigin(const QVector<mission_item_s>& items)
{
    if (items.isEmpty()) {
        report("mission_item_array is empty in ", __func__);
        return;
    }
    // The first waypoint becomes the local point (0, 0); other commands before it are passed over.
    // If the list holds no waypoint, _origin keeps the value it had.
    for (const mission_item_s& item : items) {
        if (item.command == kNavWaypoint) {
            _origin.latitude = item.latitude;
            _origin.longitude = item.longitude;
            _origin.altitude = item.altitude;
            return;
        }
    }
}

// Azimuthal equidistant projection on a sphere: distance and direction from the origin are kept.
// The pair comes back as east, then north, to match x and y. A point 0.001 degrees due north of
// the origin gives about (0, 111.2).
std::pair<double, double> DubinsPathPredictor::_convertGeoToNed(double latitude, double longitude, double altitude) const
{
    if (latitude == _origin.latitude && longitude == _origin.longitude && altitude == static_cast<double>(_origin.altitude)) {
        return {0.0, 0.0};
    }
    const double lat = latitude * kDegToRad;
    const double lat0 = _origin.latitude * kDegToRad;
    const double dLon = (longitude - _origin.longitude) * kDegToRad;

    const double cosC = std::cos(lat) * std::cos(lat0) * std::cos(dLon) + std::sin(lat) * std::sin(lat0);
    // Rounding can push the cosine just past 1 for points close to the origin, and acos would then
    // return NaN; the clamp prevents that.
    const double c = std::acos(std::max(-1.0, std::min(1.0, cosC)));
    // The ratio c / sin(c) tends to 1 as the distance shrinks, so 1 stands in where the division
    // would be 0 / 0.
    const double k = c < kDoubleEpsilon ? 1.0 : c / std::sin(c);
    const double north = k * (std::sin(lat) * std::cos(lat0) - std::cos(lat) * std::sin(lat0) * std::cos(dLon)) * kEarthRadius;
    const double east = k * std::cos(lat) * std::sin(dLon) * kEarthRadius;
    return {east, north};
}

// Inverse of _convertGeoToNed, but with north as the first argument, so callers pass y before x.
// Returns latitude, then longitude, in degrees.
std::pair<double, double> DubinsPathPredictor::_convertNedToGeo(double north, double east, const mission_item_s& origin) const
{
    const double lat0 = origin.latitude * kDegToRad;
    const double lon0 = origin.longitude * kDegToRad;
    const double xr = north / kEarthRadius;
    const double yr = east / kEarthRadius;
    const double c = std::sqrt(xr * xr + yr * yr);
    // The formulas divide by the angular distance c, so a point on the origin itself skips them
    // and returns the origin's coordinates.
    if (c > kDoubleEpsilon) {
        const double lat = std::asin(std::cos(c) * std::sin(lat0) + xr * std::sin(c) * std::cos(lat0) / c);
        const double lon = lon0 + std::atan2(yr * std::sin(c), c * std::cos(lat0) * std::cos(c) - xr * std::sin(lat0) * std::sin(c));
        return {lat * kRadToDeg, lon * kRadToDeg};
    }
    return {lat0 * kRadToDeg, lon0 * kRadToDeg};
}

void DubinsPathPredictor::_setRadiusFromSpeedAndAcc()
{
    _radius = _speed * _speed * _acc;
}

void DubinsPathPredictor::_generateDubinsPathMeters2d(const QVector<mission_item_s>& items)
{
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;
    int speedChanges = 0;
    for (const mission_item_s& item : items) {
        if (item.command == kNavWaypoint) {
            const std::pair<double, double> local = _convertGeoToNed(item.latitude, item.longitude, item.altitude);
            x.push_back(local.first);
            y.push_back(local.second);
            z.push_back(item.altitude);
        } else if (item.command == kDoChangeSpeed) {
            // the first speed change is the mission's start speed; the second sets the path's
            speedChanges++;
            // A second change with a speed of zero or less is still counted but leaves _speed as
            // it was; a third or later change has no effect.
            if (speedChanges == 2 && item.speed > 0) {
                _speed = item.speed;
            }
        }
    }
    // Needs the final _speed, and must run before any circle is built. With at least one waypoint
    // pair, a radius of zero or less makes the Curve constructor throw.
    _setRadiusFromSpeedAndAcc();
    _generateWaypointPairs(x, y, z);

    std::vector<Word> perPair;
    perPair.reserve(_waypointPairs.size());
    for (const std::pair<Pose, Pose>& pair : _waypointPairs) {
        perPair.push_back(_dubinsPathBtwWaypointPair(pair.first, pair.second));
    }
    // Must precede pruning: here entry i of perPair still belongs to entry i of _waypointPairs,
    // while pruning flattens the words into one list and loses the pair limits.
    _assignTargetAltitude(perPair);
    _pruneZeroLengthElements(perPair);
}

// Compares the area of the triangle through the three points with 0.1 square metres, so the
// sideways tolerance shrinks as legs grow. For (0, 0), (10, 0) and (20, h) the area is 5h, which
// allows h below 0.02 m. Repeated points have zero area and count as collinear.
bool DubinsPathPredictor::_isCollinear(double x0, double y0, double x1, double y1, double x2, double y2)
{
    return 0.5 * std::fabs(x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1)) < 0.1;
}

// Returns one heading per waypoint, or none for fewer than two. For (0, 0), (100, 0), (100, 100),
// (0, 100) the headings are 0, 0, 180 and 180 degrees: the outer legs are flown straight and the
// middle leg takes up the whole turn.
std::vector<double> DubinsPathPredictor::_orientationBtwWaypointPair(const std::vector<double>& x, const std::vector<double>& y) const
{
    std::vector<double> headings;
    const size_t n = x.size();
    if (n < 2) {
        return headings;
    }
    auto direction = [&](size_t i, size_t j) { return std::atan2(y[j] - y[i], x[j] - x[i]); };

    // A waypoint where the line bends starts a leg and takes its direction; the one
    // that ends a leg keeps it; collinear waypoints keep the running direction.
    headings.push_back(direction(0, 1));
    // Waypoint 1 ends the first leg, so it takes the same direction as waypoint 0. The test for a
    // bend therefore starts at waypoint 2.
    headings.push_back(direction(0, 1));
    if (n >= 4) {
        size_t b = 2;
        while (b < n - 1) {
            if (_isCollinear(x[b - 2], y[b - 2], x[b - 1], y[b - 1], x[b], y[b])) {
                headings.push_back(headings[b - 1]);
                b += 1;
            } else {
                headings.push_back(direction(b, b + 1));
                headings.push_back(direction(b, b + 1));
                // Waypoints b and b + 1 both have a heading now, so the next test looks at b + 2.
                b += 2;
            }
        }
    }
    headings.push_back(direction(n - 2, n - 1));
    // The line before may add one heading too many, as with two waypoints or when the last bend
    // already covered the final waypoint; the surplus is cut off here.
    headings.resize(n);
    return headings;
}

// Each inner waypoint ends one pair and starts the next with the same heading, so the joined
// pieces meet without a kink. With no headings the loop makes no pairs.
void DubinsPathPredictor::_generateWaypointPairs(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z)
{
    const std::vector<double> headings = _orientationBtwWaypointPair(x, y);
    for (size_t i = 0; i + 1 < headings.size(); i++) {
        _waypointPairs.emplace_back(Pose(x[i], y[i], z[i], headings[i]), Pose(x[i + 1], y[i + 1], z[i + 1], headings[i + 1]));
    }
}

// ---------------------------------------------------------------------------
// Circles, tangents and words

TurningCircle DubinsPathPredictor::_computeTurningCircle(const Pose& pose) const
{
    // The centres lie one radius to either side of the heading. At (0, 0) with heading 0 and
    // radius 50, the left centre is (0, 50) and the right one (0, -50).
    const Pose leftCenter(pose.x - _radius * std::sin(pose.theta), pose.y + _radius * std::cos(pose.theta), 0);
    const Pose rightCenter(pose.x + _radius * std::sin(pose.theta), pose.y - _radius * std::cos(pose.theta), 0);
    return {Curve::createCircle(leftCenter, pose, _radius, LEFT), Curve::createCircle(rightCenter, pose, _radius, RIGHT)};
}

bool DubinsPathPredictor::_overlapCircle(const Curve& c1, const Curve& c2) const
{
    const double d = std::hypot(c2.center.x - c1.center.x, c2.center.y - c1.center.y);
    // True when the centres are less than two radii apart; circles that just touch do not count as
    // overlapping.
    return d / 2.0 < _radius;
}

// Joins two circles of the same turn direction with a line parallel to their centre line. Left
// circles are touched on the right-hand side of travel and right circles on the left: left centres
// (0, 50) and (100, 50) with radius 50 give the line from (0, 0) to (100, 0).
Line DubinsPathPredictor::_computeOuterTangent(const Curve& c1, const Curve& c2) const
{
    const double dx = c2.center.x - c1.center.x;
    const double dy = c2.center.y - c1.center.y;
    // Coincident centres make this zero and the divisions below NaN. The NaN spreads to the word's
    // length, and the word is then passed over in the choice.
    const double d = std::hypot(dx, dy);
    const double ux = dx / d;
    const double uy = dy / d;
    double nx = uy;
    double ny = -ux;
    if (c1.type == RIGHT) {
        nx = -uy;
        ny = ux;
    }
    const double p1x = c1.center.x + _radius * nx;
    const double p1y = c1.center.y + _radius * ny;
    const double p2x = c2.center.x + _radius * nx;
    const double p2y = c2.center.y + _radius * ny;
    const double tau = std::atan2(p2y - p1y, p2x - p1x);
    // A Pose made from three values takes the heading last; _arcLineArc reads it back from
    // start.theta to size both arcs.
    return Line(Pose(p1x, p1y, tau), Pose(p2x, p2y, tau));
}

Line DubinsPathPredictor::_computeInnerTangent(const Curve& c1, const Curve& c2) const
{
    if (_overlapCircle(c1, c2)) {
        // no crossing tangent: an infinite line makes every word using it infinite
        const double inf = std::numeric_limits<double>::infinity();
        // Yields a finite 45 degrees, so the arc angles stay finite and the word's length comes
        // out as infinity rather than NaN.
        const double tau = std::atan2(inf, inf);
        return Line(Pose(c1.center.x, c1.center.y, tau), Pose(inf, inf, tau));
    }
    const double dx = c2.center.x - c1.center.x;
    const double dy = c2.center.y - c1.center.y;
    const double d = std::hypot(dx, dy);
    const double ux = dx / d;
    const double uy = dy / d;
    // The cosine of the angle between the centre line and the radius to the touching point; b is
    // its sine. With radius 50 and left centre (0, 0) to right centre (200, 0), w is 0.5 and b
    // about 0.866, so the line runs from (25, -43.3) to (175, 43.3).
    const double w = 2.0 * _radius / d;
    // Rounding can take w slightly above 1 when the circles are about two radii apart; the test
    // keeps a negative value out of the square root.
    const double b = 1.0 - w * w > 0 ? std::sqrt(1.0 - w * w) : 0.0;
    double nx = 0;
    double ny = 0;
    if (c1.type == RIGHT) {
        nx = ux * w - uy * b;
        ny = uy * w + ux * b;
    } else {
        nx = ux * w + uy * b;
        ny = uy * w - ux * b;
    }
    const double p1x = c1.center.x + _radius * nx;
    const double p1y = c1.center.y + _radius * ny;
    const double p2x = c2.center.x - _radius * nx;
    const double p2y = c2.center.y - _radius * ny;
    const double tau = std::atan2(p2y - p1y, p2x - p1x);
    return Line(Pose(p1x, p1y, tau), Pose(p2x, p2y, tau));
}

Line DubinsPathPredictor::_computeTangentBtwCircles(const Curve& c1, const Curve& c2) const
{
    return c1.type == c2.type ? _computeOuterTangent(c1, c2) : _computeInnerTangent(c1, c2);
}

// Finds a circle of the opposite turn that touches both outer circles. Returns false and leaves
// middle untouched when the outer types differ or the centres are more than four radii apart, too
// far for one circle to bridge.
bool DubinsPathPredictor::_computeCircleBtwCircles(const Curve& c1, const Curve& c2, std::unique_ptr<Curve>& middle) const
{
    if (c1.type != c2.type) {
        report("Not possible to compute circle btw circles in ", __func__);
        return false;
    }
    const double d = std::hypot(c2.center.x - c1.center.x, c2.center.y - c1.center.y);
    if (d / (4.0 * _radius) > 1.0) {
        return false;
    }
    const double theta = std::atan2(c2.center.y - c1.center.y, c2.center.x - c1.center.x);
    // The centres form a triangle with sides 2R, 2R and d, and phi is its base angle. With d = 100
    // and R = 50 it is 60 degrees.
    const double phi = std::acos(d / (4.0 * _radius));

    double angle = 0;
    double startHeading = 0;
    double endHeading = 0;
    dubins_type_s type = LEFT;
    if (c1.type == RIGHT) {
        angle = theta - phi;
        // Headings at the two touching points. Touching circles share their tangent there, so
        // _threeArcs can use these values for the outer arcs as well.
        startHeading = theta - phi - M_PI / 2.0;
        endHeading = theta + phi + M_PI / 2.0;
        type = LEFT;
    } else {
        angle = theta + phi;
        startHeading = theta + phi + M_PI / 2.0;
        endHeading = theta - phi - M_PI / 2.0;
        type = RIGHT;
    }
    const Pose center(c1.center.x + 2.0 * _radius * std::cos(angle), c1.center.y + 2.0 * _radius * std::sin(angle), 0);

    // The touching point lies one radius from the middle centre, on the line towards the outer
    // circle's centre.
    auto towards = [&](const Curve& circle, double heading) {
        const double dx = circle.center.x - center.x;
        const double dy = circle.center.y - center.y;
        const double len = std::hypot(dx, dy);
        return Pose(center.x + _radius * dx / len, center.y + _radius * dy / len, heading);
    };
    // The middle arc goes the long way round, so it spans at least half a turn: a phi of 60
    // degrees gives 300.
    middle = std::make_unique<Curve>(towards(c1, startHeading), towards(c2, endHeading), center, type, _radius,
                                     _normalizeArcAngle(M_PI + 2.0 * phi));
    return true;
}

double DubinsPathPredictor::_normalizeArcAngle(double angle)
{
    // A turn of nothing can come out as a tiny negative number through rounding. Without this step
    // it would wrap to almost a full turn and add a whole loop to the path.
    if (angle > -1e-6 && angle < 0) {
        angle = 0;
    }
    angle = std::fmod(angle, kTwoPi);
    // fmod keeps the sign of its input, so negative angles need one more turn: -90 degrees becomes
    // 270.
    if (angle < 0) {
        angle += kTwoPi;
    }
    return angle;
}

Word DubinsPathPredictor::_arcLineArc(const Pose& s, const Pose& e, bool firstLeft, bool lastLeft) const
{
    const TurningCircle startCircles = _computeTurningCircle(s);
    const TurningCircle endCircles = _computeTurningCircle(e);
    const Curve& c1 = firstLeft ? startCircles.left : startCircles.right;
    const Curve& c2 = lastLeft ? endCircles.left : endCircles.right;

    const Line tangent = _computeTangentBtwCircles(c1, c2);
    const double tau = tangent.start.theta;
    // A left turn raises the heading and a right turn lowers it, hence the swapped order of
    // subtraction. From heading 0 to a tangent at 30 degrees, a left arc sweeps 30 degrees and a
    // right arc 330.
    const double firstAngle = firstLeft ? _normalizeArcAngle(tau - s.theta) : _normalizeArcAngle(s.theta - tau);
    const double lastAngle = lastLeft ? _normalizeArcAngle(e.theta - tau) : _normalizeArcAngle(tau - e.theta);

    Word word;
    word.push_back(std::make_shared<Curve>(s, tangent.start, c1.center, c1.type, _radius, firstAngle));
    word.push_back(std::make_shared<Line>(tangent));
    word.push_back(std::make_shared<Curve>(tangent.end, e, c2.center, c2.type, _radius, lastAngle));
    return word;
}

Word DubinsPathPredictor::_threeArcs(const Pose& s, const Pose& e, bool outerLeft) const
{
    const TurningCircle startCircles = _computeTurningCircle(s);
    const TurningCircle endCircles = _computeTurningCircle(e);
    const Curve& c1 = outerLeft ? startCircles.left : startCircles.right;
    const Curve& c2 = outerLeft ? endCircles.left : endCircles.right;

    std::unique_ptr<Curve> middle;
    if (!_computeCircleBtwCircles(c1, c2, middle)) {
        // An empty word marks the combination as impossible; _calculateTotalLength then rates it
        // as infinitely long.
        return {};
    }
    const double hA = middle->start.theta;
    const double hB = middle->end.theta;
    const double firstAngle = outerLeft ? _normalizeArcAngle(hA - s.theta) : _normalizeArcAngle(s.theta - hA);
    const double lastAngle = outerLeft ? _normalizeArcAngle(e.theta - hB) : _normalizeArcAngle(hB - e.theta);

    Word word;
    word.push_back(std::make_shared<Curve>(s, middle->start, c1.center, c1.type, _radius, firstAngle));
    word.push_back(std::make_shared<Curve>(*middle));
    word.push_back(std::make_shared<Curve>(middle->end, e, c2.center, c2.type, _radius, lastAngle));
    return word;
}

Word DubinsPathPredictor::_LSLSegment(const Pose& s, const Pose& e) const { return _arcLineArc(s, e, true, true); }
Word DubinsPathPredictor::_LSRSegment(const Pose& s, const Pose& e) const { return _arcLineArc(s, e, true, false); }
Word DubinsPathPredictor::_RSRSegment(const Pose& s, const Pose& e) const { return _arcLineArc(s, e, false, false); }
Word DubinsPathPredictor::_RSLSegment(const Pose& s, const Pose& e) const { return _arcLineArc(s, e, false, true); }
Word DubinsPathPredictor::_RLRSegment(const Pose& s, const Pose& e) const { return _threeArcs(s, e, false); }
Word DubinsPathPredictor::_LRLSegment(const Pose& s, const Pose& e) const { return _threeArcs(s, e, true); }

std::array<Word, 6> DubinsPathPredictor::_allWords(const Pose& s, const Pose& e) const
{
    // Each word sits at the index of its own enum value, so the order of the enum decides which
    // word wins a tie in _dubinsPathBtwWaypointPair.
    std::array<Word, 6> words;
    words[LSR] = _LSRSegment(s, e);
    words[RSL] = _RSLSegment(s, e);
    words[LSL] = _LSLSegment(s, e);
    words[RSR] = _RSRSegment(s, e);
    words[RLR] = _RLRSegment(s, e);
    words[LRL] = _LRLSegment(s, e);
    return words;
}

double DubinsPathPredictor::_calculateTotalLength(const Word& word)
{
    if (word.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    double length = 0;
    for (const SegmentPtr& piece : word) {
        length += piece->getLength();
    }
    return length;
}

Word DubinsPathPredictor::_dubinsPathBtwWaypointPair(const Pose& s, const Pose& e) const
{
    const std::array<Word, 6> words = _allWords(s, e);
    // equal lengths go to the earlier word; a NaN length never wins
    double best = DBL_MAX;
    int chosen = -1;
    for (int i = 0; i < 6; i++) {
        const double cost = _calculateTotalLength(words[i]);
        // Starting from DBL_MAX shuts out infinite lengths as well, since infinity is not below
        // it. Overlapping circles and empty words therefore drop out here.
        if (cost < best) {
            best = cost;
            chosen = i;
        }
    }
    if (chosen < 0) {
        report("No valid Dubins path segment in ", __func__);
        // The empty word is still stored for its pair, which keeps the later words lined up with
        // their waypoint pairs.
        return {};
    }
    return words[chosen];
}

// ---------------------------------------------------------------------------
// Altitudes, pruning, sampling and output

void DubinsPathPredictor::_assignTargetAltitude(std::vector<Word>& perPair) const
{
    for (size_t i = 0; i < perPair.size() && i < _waypointPairs.size(); i++) {
        Word& word = perPair[i];
        const double zFirst = _waypointPairs[i].first.z;
        const double dz = _waypointPairs[i].second.z - zFirst;
        const double total = _calculateTotalLength(word);
        double travelled = 0;
        double previousEnd = zFirst;
        for (const SegmentPtr& piece : word) {
            piece->setAltitudeStart(previousEnd);
            travelled += piece->getLength();
            // Altitude changes evenly with distance flown. Climbing from 100 to 130 over pieces of
            // 20, 60 and 20 m, the pieces end at 106, 124 and 130.
            previousEnd = zFirst + travelled / total * dz;
            piece->setAltitudeEnd(previousEnd);
        }
    }
}

void DubinsPathPredictor::_pruneZeroLengthElements(const std::vector<Word>& perPair)
{
    for (const Word& word : perPair) {
        for (const SegmentPtr& piece : word) {
            // A word may hold arcs of no length, such as both arcs of a straight leg. Dropping
            // them leaves a gap of at most 0.01 m each.
            if (piece->getLength() > kMinPieceLength) {
                _path.push_back(piece);
            }
        }
    }
}

std::vector<double> DubinsPathPredictor::_linspace(double a, double b) const
{
    std::vector<double> values;
    const int count = static_cast<int>(_numSamples);
    if (count <= 1) {
        values.push_back(b);
        return values;
    }
    for (int k = 0; k < count - 1; k++) {
        values.push_back(a + k * (b - a) / (_numSamples - 1));
    }
    // The end value is added as it is and not computed, so rounding cannot move the last sample
    // off the end of the arc.
    values.push_back(b);
    return values;
}

void DubinsPathPredictor::_samplePointsCurve(const Curve& curve)
{
    const double alpha0 = _normalizeArcAngle(std::atan2(curve.start.y - curve.center.y, curve.start.x - curve.center.x));
    const double alpha1 = _normalizeArcAngle(curve.type == LEFT ? alpha0 + curve.arcAngle : alpha0 - curve.arcAngle);
    // Unwraps the angles so that they run steadily in the turn direction across the zero mark. A
    // left arc from 350 to 10 degrees is sampled from 350 to 370, and a right arc from 10 to 350
    // runs from 370 down to 350; otherwise the samples would go round the other way.
    const std::vector<double> angles = curve.type == LEFT
        ? _linspace(alpha0, alpha1 < alpha0 ? alpha1 + kTwoPi : alpha1)
        : _linspace(alpha1 > alpha0 ? alpha0 + kTwoPi : alpha0, alpha1);
    for (double alpha : angles) {
        _sampledPoints.push_back({curve.center.x + _radius * std::cos(alpha), curve.center.y + _radius * std::sin(alpha), 0});
    }
}

void DubinsPathPredictor::_samplePointsLine(const Line& line)
{
    const int count = static_cast<int>(_numSamples);
    for (int k = 0; k < count; k++) {
        const double t = count > 1 ? k / (_numSamples - 1) : 0.0;
        _sampledPoints.push_back({line.start.x + t * (line.end.x - line.start.x), line.start.y + t * (line.end.y - line.start.y), 0});
    }
}

// Samples each piece on its own. With two or more samples a piece includes both of its ends, so
// the joint between two pieces appears twice in the result.
void DubinsPathPredictor::_samplePoints()
{
    for (const SegmentPtr& piece : _path) {
        if (const Curve* curve = dynamic_cast<const Curve*>(piece.get())) {
            _samplePointsCurve(*curve);
        } else if (const Line* line = dynamic_cast<const Line*>(piece.get())) {
            _samplePointsLine(*line);
        } else {
            report("Invalid Dubins Segment Type in ", __func__);
        }
    }
}

std::vector<SegmentPtr> DubinsPathPredictor::_convertDubinsPathToGeo() const
{
    // In the converted poses x is latitude and y longitude, in degrees. Altitude and heading pass
    // through unchanged.
    auto toGeo = [this](const Pose& pose) {
        const std::pair<double, double> geo = _convertNedToGeo(pose.y, pose.x, _origin);
        return Pose(geo.first, geo.second, pose.z, pose.theta);
    };
    std::vector<SegmentPtr> geoPath;
    for (const SegmentPtr& piece : _path) {
        if (const Curve* curve = dynamic_cast<const Curve*>(piece.get())) {
            // Radius and arc angle are carried over from the local frame, so the new Curve works
            // out the same arc length in metres.
            geoPath.push_back(std::make_shared<Curve>(toGeo(curve->start), toGeo(curve->end), toGeo(curve->center),
                                                      curve->type, curve->radius, curve->arcAngle));
        } else if (const Line* line = dynamic_cast<const Line*>(piece.get())) {
            // This Line computes its length from degrees, so the value is no distance in metres;
            // _toLine_s copies only the end positions.
            geoPath.push_back(std::make_shared<Line>(toGeo(line->start), toGeo(line->end)));
        } else {
            report("Invalid Dubins Segment Type in ", __func__);
        }
    }
    return geoPath;
}

std::unique_ptr<curve_s> DubinsPathPredictor::_toCurve_s(const Curve& curve)
{
    auto record = std::make_unique<curve_s>();
    record->type = curve.type;
    record->start.position = {curve.start.x, curve.start.y, curve.start.z};
    record->end.position = {curve.end.x, curve.end.y, curve.end.z};
    record->end.theta = curve.end.theta;
    // The centre is not a point on the path and has no altitude of its own, so its z is set to 0.
    record->center.position = {curve.center.x, curve.center.y, 0};
    record->length = curve.arcLength;
    record->radius = curve.radius;
    record->arc_angle = curve.arcAngle;
    return record;
}

std::unique_ptr<line_s> DubinsPathPredictor::_toLine_s(const Line& line)
{
    auto record = std::make_unique<line_s>();
    record->type = STRAIGHT;
    record->a.position = {line.start.x, line.start.y, line.start.z};
    record->b.position = {line.end.x, line.end.y, line.end.z};
    return record;
}
