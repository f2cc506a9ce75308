#pragma once

// The Dubins path through a mission's waypoints: between every two consecutive
// waypoints the shortest of the six Dubins words (arc-line-arc or three arcs) of a
// fixed turning radius joins the two waypoint poses. Altitudes are spread along each
// leg, zero-length pieces dropped, the path sampled for the map and emitted as
// curve_s/line_s records and as JSON for the vehicle's path app. One predictor per
// computation; diagnostics are single lines on standard output.

#include "PathPredictorTypes.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QVector>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace Dubins {

// Local frame: metres on the plane tangent at the origin, x east, y north; theta
// counter-clockwise from east. Geodetic pieces reuse it with x = latitude and
// y = longitude in degrees.
struct Pose {
    double x = 0;
    double y = 0;
    double z = 0;      // altitude, m
    double theta = 0;

    Pose() = default;
    Pose(double x_, double y_, double theta_) : x(x_), y(y_), theta(theta_) {}
    Pose(double x_, double y_, double z_, double theta_) : x(x_), y(y_), z(z_), theta(theta_) {}
};

class Segment
{
public:
    virtual ~Segment() = default;
    virtual Pose getStart() const = 0;
    virtual Pose getEnd() const = 0;
    virtual void setAltitudeStart(double z) = 0;
    virtual void setAltitudeEnd(double z) = 0;
    virtual double getLength() const = 0;
};

class Line : public Segment
{
public:
    Line(const Pose& start, const Pose& end);

    Pose getStart() const override { return start; }
    Pose getEnd() const override { return end; }
    void setAltitudeStart(double z) override { start.z = z; }
    void setAltitudeEnd(double z) override { end.z = z; }
    double getLength() const override { return length; }

    dubins_type_s type = STRAIGHT;
    Pose start;
    Pose end;
    double length = 0;
};

class Curve : public Segment
{
public:
    // Throws std::invalid_argument for a STRAIGHT type or a radius that is not positive.
    Curve(const Pose& start, const Pose& end, const Pose& center, dubins_type_s type, double radius, double angle);

    // A full turning circle through pose: starts and ends there, angle 0.
    static Curve createCircle(const Pose& center, const Pose& pose, double radius, dubins_type_s type);

    Pose getStart() const override { return start; }
    Pose getEnd() const override { return end; }
    void setAltitudeStart(double z) override { start.z = z; }
    void setAltitudeEnd(double z) override { end.z = z; }
    double getLength() const override { return arcLength; }

    Pose start;
    Pose end;
    Pose center;
    double radius = 0;
    dubins_type_s type = LEFT;
    double arcAngle = 0;
    double arcLength = 0;
};

struct TurningCircle {
    Curve left;
    Curve right;
};

// The six words, in their order of preference on equal length.
enum DubinsSegmentType { LSR = 0, RSL = 1, LSL = 2, RSR = 3, RLR = 4, LRL = 5 };

using SegmentPtr = std::shared_ptr<Segment>;
using Word = std::vector<SegmentPtr>;   // [first arc, middle piece, last arc], or empty

}

class DubinsPathPredictor
{
public:
    DubinsPathPredictor() = default;

    void generateDubinsPath(const QVector<mission_item_s>& items, std::vector<std::unique_ptr<segment_s>>& segments,
                            QVector<QGeoCoordinate>& coordinates, double& speed);

    QJsonObject toJson(const std::vector<std::unique_ptr<segment_s>>& segments, double speed) const;

private:
    friend class DubinsPathPredictorTest;
    friend class DubinsOmplComparisonTest;

    void _setOrigin(const QVector<mission_item_s>& items);
    void _generateDubinsPathMeters2d(const QVector<mission_item_s>& items);
    std::pair<double, double> _convertGeoToNed(double latitude, double longitude, double altitude) const;
    std::pair<double, double> _convertNedToGeo(double north, double east, const mission_item_s& origin) const;
    void _setRadiusFromSpeedAndAcc();
    void _generateWaypointPairs(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z);
    std::vector<double> _orientationBtwWaypointPair(const std::vector<double>& x, const std::vector<double>& y) const;
    static bool _isCollinear(double x0, double y0, double x1, double y1, double x2, double y2);

    Dubins::TurningCircle _computeTurningCircle(const Dubins::Pose& pose) const;
    Dubins::Line _computeTangentBtwCircles(const Dubins::Curve& c1, const Dubins::Curve& c2) const;
    Dubins::Line _computeOuterTangent(const Dubins::Curve& c1, const Dubins::Curve& c2) const;
    Dubins::Line _computeInnerTangent(const Dubins::Curve& c1, const Dubins::Curve& c2) const;
    bool _overlapCircle(const Dubins::Curve& c1, const Dubins::Curve& c2) const;
    // The middle circle of a three-arc word, as an arc; false when there is none.
    bool _computeCircleBtwCircles(const Dubins::Curve& c1, const Dubins::Curve& c2, std::unique_ptr<Dubins::Curve>& middle) const;
    static double _normalizeArcAngle(double angle);

    Dubins::Word _LSLSegment(const Dubins::Pose& s, const Dubins::Pose& e) const;
    Dubins::Word _LSRSegment(const Dubins::Pose& s, const Dubins::Pose& e) const;
    Dubins::Word _RSRSegment(const Dubins::Pose& s, const Dubins::Pose& e) const;
    Dubins::Word _RSLSegment(const Dubins::Pose& s, const Dubins::Pose& e) const;
    Dubins::Word _RLRSegment(const Dubins::Pose& s, const Dubins::Pose& e) const;
    Dubins::Word _LRLSegment(const Dubins::Pose& s, const Dubins::Pose& e) const;
    Dubins::Word _arcLineArc(const Dubins::Pose& s, const Dubins::Pose& e, bool firstLeft, bool lastLeft) const;
    Dubins::Word _threeArcs(const Dubins::Pose& s, const Dubins::Pose& e, bool outerLeft) const;
    std::array<Dubins::Word, 6> _allWords(const Dubins::Pose& s, const Dubins::Pose& e) const;

    static double _calculateTotalLength(const Dubins::Word& word);
    Dubins::Word _dubinsPathBtwWaypointPair(const Dubins::Pose& s, const Dubins::Pose& e) const;

    void _assignTargetAltitude(std::vector<Dubins::Word>& perPair) const;
    void _pruneZeroLengthElements(const std::vector<Dubins::Word>& perPair);
    void _samplePoints();
    void _samplePointsCurve(const Dubins::Curve& curve);
    void _samplePointsLine(const Dubins::Line& line);
    std::vector<double> _linspace(double a, double b) const;
    std::vector<Dubins::SegmentPtr> _convertDubinsPathToGeo() const;
    static std::unique_ptr<curve_s> _toCurve_s(const Dubins::Curve& curve);
    static std::unique_ptr<line_s> _toLine_s(const Dubins::Line& line);

    struct SampledPoint {
        double x;
        double y;
        double z;
    };

    double _acc = 2.0;
    double _numSamples = 100;
    double _speed = 3.0;
    double _radius = 0;
    mission_item_s _origin;
    std::vector<SampledPoint> _sampledPoints;
    std::vector<std::pair<Dubins::Pose, Dubins::Pose>> _waypointPairs;
    std::vector<Dubins::SegmentPtr> _path;   // the kept metric pieces, in flight order
};
