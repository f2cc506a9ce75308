// The Dubins path through a mission's waypoints, through the entry class and through
// the generator's own steps where a case cannot be reached from waypoints.

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <QtTest/QtTest>

#include "PathPredictor/DubinsPathPredictor.h"
#include "PathPredictor/SklMissionPathPredictor.h"

namespace {

// The command numbers that item() writes into a mission item. Only kWaypoint items become points
// of the Dubins path; takeoff and land items carry positions too, but the path passes them over.
constexpr int32_t kWaypoint = 16;
constexpr int32_t kTakeoff = 22;
constexpr int32_t kLand = 21;
constexpr int32_t kChangeSpeed = 178;
// One degree of latitude on a sphere of 6371 km radius, about 111195 m. A shift of 100 m north is
// therefore about 0.0009 degrees.
constexpr double kMetresPerDegree = 6371000.0 * M_PI / 180.0;
constexpr double kLat0 = 47.0;
constexpr double kLon0 = 8.0;

// Takes the position as metres north and east of kLat0, kLon0. A degree of longitude shrinks with
// the cosine of the latitude, so 100 m east is about 0.00132 degrees at 47 degrees north. The
// cosine is that of kLat0 for any northing, which is close enough for offsets of a few hundred
// metres but not exact for kilometres.
mission_item_s item(int32_t command, double north = 0, double east = 0, float altitude = 20, float speed = 0)
{
    mission_item_s m;
    m.command = command;
    m.latitude = kLat0 + north / kMetresPerDegree;
    m.longitude = kLon0 + east / (kMetresPerDegree * std::cos(kLat0 * M_PI / 180.0));
    m.altitude = altitude;
    m.speed = speed;
    return m;
}

mission_item_s waypoint(double north, double east, float altitude = 20)
{
    return item(kWaypoint, north, east, altitude);
}

mission_item_s changeSpeed(float speed)
{
    return item(kChangeSpeed, 0, 0, 0, speed);
}

// Captures what the predictor prints on standard output.
class StdoutCapture
{
public:
    // The buffer has to exist before std::cout is pointed at it. Members are built in the order of
    // their declaration, so _buffer must stay declared ahead of _old.
    StdoutCapture() : _old(std::cout.rdbuf(_buffer.rdbuf())) {}
    // Runs before _buffer is destroyed, so std::cout never points at a dead buffer. It also runs
    // when a failed QVERIFY or QCOMPARE leaves the test function early.
    ~StdoutCapture() { std::cout.rdbuf(_old); }
    QString text() const { return QString::fromStdString(_buffer.str()); }

private:
    std::ostringstream _buffer;
    std::streambuf* _old;
};

// What one call of generateDubinsPath writes. The segments are held by unique_ptr, so a run can be
// moved but not copied.
struct DubinsRun {
    std::vector<std::unique_ptr<segment_s>> segments;
    QVector<QGeoCoordinate> coordinates;
    // A value that no test expects back, so a call that failed to write the speed would show up.
    double speed = -1;
};

// Uses a new predictor for the call, so nothing can carry over from one run to the next through
// the predictor's own state.
DubinsRun run(const QVector<mission_item_s>& items)
{
    DubinsRun r;
    SklMissionPathPredictor().generateDubinsPath(items, r.segments, r.coordinates, r.speed);
    return r;
}

// Adds up the pieces through getLength(), apart from the predictor's _calculateTotalLength, so the
// two can be held against each other. An empty word gives 0, which is why callers check the number
// of pieces first.
double pieceLength(const Dubins::Word& word)
{
    double length = 0;
    for (const Dubins::SegmentPtr& piece : word) {
        length += piece->getLength();
    }
    return length;
}

}

// Lets a QVector of mission items be a test data column. The macro has to stand at global scope,
// hence outside the unnamed namespace above.
Q_DECLARE_METATYPE(mission_item_s)

class DubinsPathPredictorTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order of declaration. A slot whose name ends in _data is not a
    // test itself: it fills the table for the slot of the same name, which then runs once for each
    // row.
    void noPath_data();
    void noPath();
    void twoWaypointsEastGiveOneLine();
    void repeatedCallsAgree();
    void turnKeepsPathContinuousAndAltitudesRamp();
    void speedFromSecondSpeedChange_data();
    void speedFromSecondSpeedChange();
    void coordinatesReplacedNotAppended();

    void headings_data();
    void headings();
    void originAltitudeOnlyMapsToOrigin();
    void reversalCloserThanTwoRadii();
    void farCirclesHaveNoThreeArcWords();
    void curveArguments_data();
    void curveArguments();

    void jsonOfEmptyList();
    void jsonRecords_data();
    void jsonRecords();
    void jsonOfUnknownRecord();
};

// A path needs two waypoints. The rows with takeoff and land items hold two or more positions and
// still give no path, as those commands do not count. Only the list with no items at all prints a
// message.
void DubinsPathPredictorTest::noPath_data()
{
    QTest::addColumn<QVector<mission_item_s>>("items");
    QTest::addColumn<QString>("diagnostic");
    QTest::newRow("empty") << QVector<mission_item_s>{} << QString("mission_item_array is empty in _setOrigin\n");
    QTest::newRow("one waypoint") << QVector<mission_item_s>{waypoint(0, 0)} << QString();
    QTest::newRow("no waypoint") << QVector<mission_item_s>{item(kTakeoff, 0, 0), item(kLand, 100, 0)} << QString();
    QTest::newRow("one waypoint among others")
        << QVector<mission_item_s>{item(kTakeoff, 0, 0), changeSpeed(5), waypoint(50, 0), item(kLand, 100, 0)} << QString();
}

void DubinsPathPredictorTest::noPath()
{
    QFETCH(QVector<mission_item_s>, items);
    QFETCH(QString, diagnostic);

    // Has to be in place before the call, since text printed earlier would go to the real standard
    // output.
    StdoutCapture capture;
    DubinsRun r;
    r.speed = 7.0;   // not read
    // A leftover coordinate shows that the list is emptied even when there is no path to put in
    // its place.
    r.coordinates.append(QGeoCoordinate(1, 2));
    SklMissionPathPredictor().generateDubinsPath(items, r.segments, r.coordinates, r.speed);
    QVERIFY(r.segments.empty());
    QVERIFY(r.coordinates.isEmpty());
    // The default speed is written even without a path, over the 7.0 passed in.
    QCOMPARE(r.speed, 3.0);
    QCOMPARE(capture.text(), diagnostic);
}

void DubinsPathPredictorTest::twoWaypointsEastGiveOneLine()
{
    const QVector<mission_item_s> items = {waypoint(0, 0, 20), waypoint(0, 100, 20)};
    const DubinsRun r = run(items);

    // the zero-length arcs are pruned
    QCOMPARE(r.segments.size(), size_t(1));
    // The cast gives null for a curve, so the check on the next line must come before the pointer
    // is used.
    const line_s* line = dynamic_cast<const line_s*>(r.segments[0].get());
    QVERIFY(line);
    QCOMPARE(line->type, int32_t(STRAIGHT));
    // In the finished segments position.x is the latitude and position.y the longitude, both in
    // degrees. The tolerance of 1e-9 degrees is about 0.1 mm on the ground.
    QVERIFY(std::fabs(line->a.position.x - items[0].latitude) < 1e-9);
    QVERIFY(std::fabs(line->a.position.y - items[0].longitude) < 1e-9);
    QVERIFY(std::fabs(line->b.position.x - items[1].latitude) < 1e-9);
    QVERIFY(std::fabs(line->b.position.y - items[1].longitude) < 1e-9);
    QCOMPARE(line->a.position.z, 20.0);
    QCOMPARE(line->b.position.z, 20.0);

    // A segment is sampled at 100 points with both of its ends among them, so the first and last
    // coordinates can be compared with the waypoints.
    QCOMPARE(r.coordinates.size(), 100);
    QVERIFY(r.coordinates.first().distanceTo(QGeoCoordinate(items[0].latitude, items[0].longitude)) < 0.01);
    QVERIFY(r.coordinates.last().distanceTo(QGeoCoordinate(items[1].latitude, items[1].longitude)) < 0.01);
    for (const QGeoCoordinate& c : r.coordinates) {
        QCOMPARE(c.altitude(), 20.0);
    }
    QCOMPARE(r.speed, 3.0);
}

void DubinsPathPredictorTest::repeatedCallsAgree()
{
    // Two speed changes make the speed 5 and the turn radius 5 * 5 * 2 = 50 m, so the compared
    // runs contain arcs as well as lines.
    const QVector<mission_item_s> items = {waypoint(0, 0), changeSpeed(4), waypoint(0, 100), changeSpeed(5),
                                           waypoint(100, 100, 40), waypoint(100, 0, 30)};
    const DubinsRun first = run(items);
    const DubinsRun second = run(items);
    // Without this, two runs that both gave nothing would agree and pass.
    QVERIFY(first.segments.size() > 1);
    QCOMPARE(first.coordinates, second.coordinates);
    QCOMPARE(first.speed, second.speed);
    SklMissionPathPredictor predictor;
    // The segments are pointers, and comparing those would compare addresses. Their JSON compares
    // the contents.
    QCOMPARE(predictor.toJson(first.segments, first.speed), predictor.toJson(second.segments, second.speed));
}

void DubinsPathPredictorTest::turnKeepsPathContinuousAndAltitudesRamp()
{
    // east 200 m, then north 200 m climbing from 20 to 60 m
    const QVector<mission_item_s> items = {waypoint(0, 0, 20), waypoint(0, 200, 20), waypoint(200, 200, 60)};
    const DubinsRun r = run(items);
    QVERIFY(r.segments.size() >= 2);
    QCOMPARE(r.coordinates.size(), 100 * int(r.segments.size()));

    // Curves and lines keep their end points in different fields, so the two lambdas hide the
    // difference. Anything that is not a curve must be a line: the second cast is not checked for
    // null.
    auto startOf = [](const segment_s* s) {
        if (auto c = dynamic_cast<const curve_s*>(s)) {
            return c->start.position;
        }
        return dynamic_cast<const line_s*>(s)->a.position;
    };
    auto endOf = [](const segment_s* s) {
        if (auto c = dynamic_cast<const curve_s*>(s)) {
            return c->end.position;
        }
        return dynamic_cast<const line_s*>(s)->b.position;
    };

    const vector3d_s first = startOf(r.segments.front().get());
    const vector3d_s last = endOf(r.segments.back().get());
    QVERIFY(std::fabs(first.x - items[0].latitude) < 1e-9 && std::fabs(first.y - items[0].longitude) < 1e-9);
    QVERIFY(std::fabs(last.x - items[2].latitude) < 1e-9 && std::fabs(last.y - items[2].longitude) < 1e-9);
    QCOMPARE(first.z, 20.0);
    // Reached by interpolating along the second leg, so it is compared with a tolerance, whereas
    // the start altitude is copied and compared exactly.
    QVERIFY(std::fabs(last.z - 60.0) < 1e-9);

    double previousZ = 20.0;
    for (size_t i = 0; i < r.segments.size(); i++) {
        const vector3d_s a = startOf(r.segments[i].get());
        const vector3d_s b = endOf(r.segments[i].get());
        if (i > 0) {
            const vector3d_s before = endOf(r.segments[i - 1].get());
            QVERIFY2(QGeoCoordinate(a.x, a.y).distanceTo(QGeoCoordinate(before.x, before.y)) < 0.01, "pieces join");
            QVERIFY(std::fabs(a.z - before.z) < 1e-9);
        }
        // The slack of 1e-9 m lets level pieces pass in spite of rounding.
        QVERIFY2(b.z >= previousZ - 1e-9, "the altitude only climbs");
        previousZ = b.z;
        if (auto c = dynamic_cast<const curve_s*>(r.segments[i].get())) {
            // No speed change means the default speed of 3, and 3 * 3 * 2 = 18 m.
            QCOMPARE(c->radius, 18.0);
            // The angle is held in the range from 0 up to a full turn. Which way the arc turns is
            // told by its type, not by the sign of the angle.
            QVERIFY(c->arc_angle >= 0 && c->arc_angle < 2 * M_PI);
            QVERIFY(std::fabs(c->length - c->arc_angle * c->radius) < 1e-9);
            QCOMPARE(c->center.position.z, 0.0);
            QCOMPARE(c->start.theta, 0.0);
        }
    }
    // the first leg is level: it ends at 20 m
    const vector3d_s firstLegEnd = endOf(r.segments[0].get());
    QVERIFY(std::fabs(firstLegEnd.z - 20.0) < 1e-9);
}

// The first speed change has no effect on the path speed, the second sets it and later ones are
// ignored. A second value that is not positive leaves the default of 3: {6, 0} gives 3, {6, 4, 5}
// gives 4.
void DubinsPathPredictorTest::speedFromSecondSpeedChange_data()
{
    QTest::addColumn<QVector<float>>("speeds");
    QTest::addColumn<double>("expected");
    QTest::newRow("none") << QVector<float>{} << 3.0;
    QTest::newRow("first alone") << QVector<float>{6} << 3.0;
    QTest::newRow("second") << QVector<float>{6, 4} << 4.0;
    QTest::newRow("second not positive") << QVector<float>{6, 0} << 3.0;
    QTest::newRow("third ignored") << QVector<float>{6, 4, 5} << 4.0;
}

void DubinsPathPredictorTest::speedFromSecondSpeedChange()
{
    QFETCH(QVector<float>, speeds);
    QFETCH(double, expected);

    QVector<mission_item_s> items = {waypoint(0, 0)};
    for (float s : speeds) {
        items.append(changeSpeed(s));
    }
    // The right-angle corner forces at least one arc, and legs of 300 m leave ample room for the
    // largest radius in the table, 4 * 4 * 2 = 32 m.
    items += {waypoint(0, 300), waypoint(300, 300)};
    const DubinsRun r = run(items);
    QCOMPARE(r.speed, expected);

    // every arc, and its JSON, has the radius speed^2 * 2
    const QJsonArray elements = SklMissionPathPredictor().toJson(r.segments, r.speed)[QStringLiteral("elements")].toArray();
    int arcs = 0;
    for (const QJsonValue& element : elements) {
        if (element[QStringLiteral("type")] == QStringLiteral("circle")) {
            QCOMPARE(element[QStringLiteral("radius_m")].toDouble(), expected * expected * 2.0);
            arcs++;
        }
    }
    // The loop above would pass without checking anything if the path held no arcs.
    QVERIFY(arcs > 0);
}

void DubinsPathPredictorTest::coordinatesReplacedNotAppended()
{
    DubinsRun r;
    // Seven entries that belong to no path. If they were kept, the size after the call would be
    // 107.
    for (int i = 0; i < 7; i++) {
        r.coordinates.append(QGeoCoordinate(1, 2));
    }
    SklMissionPathPredictor().generateDubinsPath({waypoint(0, 0), waypoint(0, 100)}, r.segments, r.coordinates, r.speed);
    QCOMPARE(r.coordinates.size(), 100);
    // segments are appended to what the caller holds
    SklMissionPathPredictor().generateDubinsPath({waypoint(0, 0), waypoint(0, 100)}, r.segments, r.coordinates, r.speed);
    QCOMPARE(r.segments.size(), size_t(2));
    // Two segments are held by now, yet there are 100 coordinates and not 200: only the path of
    // the latest call is sampled.
    QCOMPARE(r.coordinates.size(), 100);
}

void DubinsPathPredictorTest::headings_data()
{
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<QVector<double>>("expected");
    QTest::newRow("two") << QVector<QPointF>{{0, 0}, {0, 100}} << QVector<double>{M_PI / 2, M_PI / 2};
    QTest::newRow("bend at the last")
        << QVector<QPointF>{{0, 0}, {100, 0}, {200, 50}} << QVector<double>{0, 0, std::atan2(50.0, 100.0)};
    // The first two points take the direction of the leg between them, 0, and the last two that of
    // theirs, pi. The direction pi / 2 of the middle leg appears nowhere, so the path has to do
    // all its turning between the second and the third point.
    QTest::newRow("u-turn")
        << QVector<QPointF>{{0, 0}, {100, 0}, {100, 50}, {0, 50}} << QVector<double>{0, 0, M_PI, M_PI};
    QTest::newRow("collinear keep the direction")
        << QVector<QPointF>{{0, 0}, {100, 0}, {200, 0}, {300, 0}, {300, 100}} << QVector<double>{0, 0, 0, 0, M_PI / 2};
}

void DubinsPathPredictorTest::headings()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(QVector<double>, expected);
    std::vector<double> x, y;
    for (const QPointF& p : points) {
        x.push_back(p.x());
        y.push_back(p.y());
    }
    // Works on bare x and y lists, so neither an origin nor a radius has to be set first.
    const std::vector<double> h = DubinsPathPredictor()._orientationBtwWaypointPair(x, y);
    // Must hold before h is indexed in the loop below.
    QCOMPARE(int(h.size()), expected.size());
    for (int i = 0; i < expected.size(); i++) {
        QVERIFY2(std::fabs(h[i] - expected[i]) < 1e-12, qPrintable(QString("%1: %2").arg(i).arg(h[i])));
    }
}

void DubinsPathPredictorTest::originAltitudeOnlyMapsToOrigin()
{
    DubinsPathPredictor predictor;
    predictor._setOrigin({waypoint(0, 0, 20)});
    // The origin was set at 20 m and is asked for at 55 m. The result must still be exactly zero,
    // because altitude takes no part in the horizontal projection.
    const std::pair<double, double> local = predictor._convertGeoToNed(kLat0, kLon0, 55.0);
    QCOMPARE(local.first, 0.0);
    QCOMPARE(local.second, 0.0);

    // and the projection goes back where it came from
    const mission_item_s far = waypoint(1234.5, -678.9);
    const std::pair<double, double> en = predictor._convertGeoToNed(far.latitude, far.longitude, far.altitude);
    // The pair is east first, north second. A metre of tolerance covers the difference between the
    // predictor's projection and the flat scaling in item().
    QVERIFY(std::fabs(en.first + 678.9) < 1.0 && std::fabs(en.second - 1234.5) < 1.0);
    // Takes north first, so the two values are passed in swapped order. The way back must match
    // far more closely than the way out, as it undoes the same projection.
    const std::pair<double, double> geo = predictor._convertNedToGeo(en.second, en.first, predictor._origin);
    QVERIFY(std::fabs(geo.first - far.latitude) < 1e-10 && std::fabs(geo.second - far.longitude) < 1e-10);
}

// Start and end lie 10 m apart with opposite headings and a radius of 18 m. A crossing tangent
// needs circle centres at least 2 * 18 = 36 m apart, but for LSR and RSL they are only 10 m apart.
void DubinsPathPredictorTest::reversalCloserThanTwoRadii()
{
    DubinsPathPredictor predictor;
    predictor._radius = 18.0;
    const Dubins::Pose start(0, 0, 0);
    const Dubins::Pose end(10, 0, M_PI);
    const std::array<Dubins::Word, 6> words = predictor._allWords(start, end);

    // the circles of the crossing tangents overlap: those words are infinite
    QVERIFY(!std::isfinite(DubinsPathPredictor::_calculateTotalLength(words[Dubins::LSR])));
    QVERIFY(!std::isfinite(DubinsPathPredictor::_calculateTotalLength(words[Dubins::RSL])));
    // The centres are sqrt(10 * 10 + 36 * 36) = 37.4 m apart, which is the straight part. The two
    // arcs turn by 3 * pi together, or 169.6 m, giving 207.0 m.
    QVERIFY(std::fabs(DubinsPathPredictor::_calculateTotalLength(words[Dubins::LSL]) - 207.0) < 0.1);
    QVERIFY(std::fabs(DubinsPathPredictor::_calculateTotalLength(words[Dubins::RSR]) - 207.0) < 0.1);

    const Dubins::Word chosen = predictor._dubinsPathBtwWaypointPair(start, end);
    QCOMPARE(chosen.size(), size_t(3));
    // The middle arc turns by 5.19 rad and the outer two by 2.05 rad together: 7.24 * 18 = 130.4
    // m. That beats 207.0 m, and the infinite words must not win.
    QVERIFY2(std::fabs(pieceLength(chosen) - 130.4) < 0.1, qPrintable(QString::number(pieceLength(chosen))));
    for (const Dubins::SegmentPtr& piece : chosen) {
        QVERIFY2(dynamic_cast<const Dubins::Curve*>(piece.get()), "three arcs");
    }
}

// Three arcs can join two circles only if their centres are at most 4 * 18 = 72 m apart; here they
// are about 203 m apart. Such words come back empty, not infinite as the missing tangents do.
void DubinsPathPredictorTest::farCirclesHaveNoThreeArcWords()
{
    DubinsPathPredictor predictor;
    predictor._radius = 18.0;
    const Dubins::Pose start(0, 0, 0);
    const Dubins::Pose end(200, 0, M_PI);
    const std::array<Dubins::Word, 6> words = predictor._allWords(start, end);
    QVERIFY(words[Dubins::RLR].empty());
    QVERIFY(words[Dubins::LRL].empty());
    const Dubins::Word chosen = predictor._dubinsPathBtwWaypointPair(start, end);
    // An empty word must not be picked as a path of length zero. Three pieces with a line in the
    // middle show that a real one was chosen.
    QCOMPARE(chosen.size(), size_t(3));
    QVERIFY(dynamic_cast<const Dubins::Line*>(chosen[1].get()));
}

void DubinsPathPredictorTest::curveArguments_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("error");
    QTest::addColumn<double>("arcAngle");
    QTest::newRow("straight") << int(STRAIGHT) << 18.0 << 1.0 << "Curve type must not be STRAIGHT." << 0.0;
    QTest::newRow("zero radius") << int(LEFT) << 0.0 << 1.0 << "Radius must be greater than 0." << 0.0;
    QTest::newRow("negative radius") << int(RIGHT) << -1.0 << 1.0 << "Radius must be greater than 0." << 0.0;
    // Angles are brought into a single turn: 2 * pi + 1 becomes 1, and in the next row -1 becomes
    // 2 * pi - 1, about 5.28. The arc length follows the reduced angle, so that row expects 52.8 m
    // at radius 10.
    QTest::newRow("angle over a turn") << int(LEFT) << 10.0 << 2 * M_PI + 1.0 << QString() << 1.0;
    QTest::newRow("negative angle") << int(RIGHT) << 10.0 << -1.0 << QString() << 2 * M_PI - 1.0;
}

void DubinsPathPredictorTest::curveArguments()
{
    QFETCH(int, type);
    QFETCH(double, radius);
    QFETCH(double, angle);
    QFETCH(QString, error);
    QFETCH(double, arcAngle);
    try {
        // The constructor throws for bad arguments, so the checks below it are reached only by
        // good ones. If a bad row got through, the first check would fail on its non-empty error
        // text.
        const Dubins::Curve curve({}, {}, {}, static_cast<dubins_type_s>(type), radius, angle);
        QVERIFY2(error.isEmpty(), "no exception");
        QVERIFY(std::fabs(curve.arcAngle - arcAngle) < 1e-12);
        QVERIFY(std::fabs(curve.arcLength - arcAngle * radius) < 1e-9);
    } catch (const std::invalid_argument& e) {
        QCOMPARE(QString(e.what()), error);
    }
}

void DubinsPathPredictorTest::jsonOfEmptyList()
{
    const QJsonObject json = SklMissionPathPredictor().toJson({}, 4.5);
    QCOMPARE(json.keys(), QStringList({"elements", "flight_speed"}));
    // Needed ahead of the next check, because toArray() also gives an empty array for a value that
    // is missing or is no array.
    QVERIFY(json[QStringLiteral("elements")].isArray());
    QVERIFY(json[QStringLiteral("elements")].toArray().isEmpty());
    QCOMPARE(json[QStringLiteral("flight_speed")].toDouble(), 4.5);
}

void DubinsPathPredictorTest::jsonRecords_data()
{
    QTest::addColumn<int>("kind");   // 1 LEFT arc, -1 RIGHT arc, 0 line
    QTest::addColumn<QJsonObject>("expected");

    QJsonObject arc{{"type", "circle"}, {"center_x_degree", 1.5}, {"center_y_degree", 2.5},
                    {"start_x_degree", 1.0}, {"start_y_degree", 2.0}, {"start_z_asml_m", 30.0},
                    {"end_x_degree", 1.1}, {"end_y_degree", 2.1}, {"end_z_asml_m", 35.0},
                    {"theta_radians", 0.25}, {"length", 12.0}, {"radius_m", 8.0}, {"reverse", true}};
    QTest::newRow("counter-clockwise arc") << 1 << arc;
    // The row above holds its own copy of the object, so changing it here affects only the next
    // row.
    arc[QStringLiteral("reverse")] = false;
    QTest::newRow("clockwise arc") << -1 << arc;
    QTest::newRow("line") << 0 << QJsonObject{{"type", "line"}, {"a_x_degree", 1.0}, {"a_y_degree", 2.0}, {"a_z_asml_m", 30.0},
                                              {"b_x_degree", 1.1}, {"b_y_degree", 2.1}, {"b_z_asml_m", 35.0}};
}

void DubinsPathPredictorTest::jsonRecords()
{
    QFETCH(int, kind);
    QFETCH(QJsonObject, expected);

    std::vector<std::unique_ptr<segment_s>> segments;
    if (kind == 0) {
        auto line = std::make_unique<line_s>();
        line->a.position = {1.0, 2.0, 30.0};
        line->b.position = {1.1, 2.1, 35.0};
        segments.push_back(std::move(line));
    } else {
        auto curve = std::make_unique<curve_s>();
        // The numbers of the kind column are the type values themselves, so 1 and -1 can be stored
        // directly.
        curve->type = kind;
        curve->start.position = {1.0, 2.0, 30.0};
        curve->end.position = {1.1, 2.1, 35.0};
        curve->end.theta = 0.25;
        curve->center.position = {1.5, 2.5, 0.0};
        curve->length = 12.0;
        curve->radius = 8.0;
        // Has no field in the JSON. It differs from end.theta so that writing the wrong one as
        // theta_radians would be noticed.
        curve->arc_angle = 1.5;
        segments.push_back(std::move(curve));
    }
    const QJsonObject json = SklMissionPathPredictor().toJson(segments, 3.0);
    // Compares whole objects, so a field too many fails just as a missing one does.
    QCOMPARE(json[QStringLiteral("elements")].toArray(), QJsonArray({expected}));
    QCOMPARE(json[QStringLiteral("flight_speed")].toDouble(), 3.0);
}

void DubinsPathPredictorTest::jsonOfUnknownRecord()
{
    std::vector<std::unique_ptr<segment_s>> segments;
    // The base type is neither a curve nor a line. It becomes an empty object, which keeps the
    // elements at the same indexes as the segments, and the line after it is still written.
    segments.push_back(std::make_unique<segment_s>());
    segments.push_back(std::make_unique<line_s>());
    StdoutCapture capture;
    const QJsonArray elements = SklMissionPathPredictor().toJson(segments, 3.0)[QStringLiteral("elements")].toArray();
    QCOMPARE(elements.size(), 2);
    QVERIFY(elements[0].toObject().isEmpty());
    QCOMPARE(elements[1][QStringLiteral("type")].toString(), QStringLiteral("line"));
    QCOMPARE(capture.text(), QStringLiteral("Invalid segment type in toJson\n"));
}

// Supplies a main() without a GUI. As the class with Q_OBJECT is defined in this source file,
// moc's output has to be included after it.
QTEST_GUILESS_MAIN(DubinsPathPredictorTest)
#include "DubinsPathPredictorTest.moc"
