#include "SurveyComplexItem.h"

#include <QJsonArray>
#include <QScopedValueRollback>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "FactEnvironment.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "Math/OrvGeo.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(SurveyComplexItemLog, "SurveyComplexItemLog")

const QString SurveyComplexItem::name(SurveyComplexItem::tr("Survey"));

namespace {

const char* const kVersionKey = "version";

bool fuzzyEqual(double a, double b)
{
    if (a == 0.0 || b == 0.0) {
        return std::abs(a - b) <= 1e-12;
    }
    return std::abs(a - b) * 1e12 <= qMin(std::abs(a), std::abs(b));
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y());
}

double pointDistance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// Intersection of two segments within both; false for parallel segments.
bool segmentIntersection(const QPointF& p1, const QPointF& p2, const QPointF& q1, const QPointF& q2, QPointF& point)
{
    return QLineF(p1, p2).intersects(QLineF(q1, q2), &point) == QLineF::BoundedIntersection;
}

// The lines of _layLines, handed to lay one by one as they are laid: parallel lines
// gridSpacing apart, turned by gridAngle about the centre of the polygon's bounding
// rectangle. The lattice is anchored as it always was: before turning, the lines stand at
// start, start + spacing, ... with start half of (longer side + 2 km) west of the centre,
// and are that long, centred on the centre. Turned, that band no longer covers a large
// polygon: its corners stick out of the band's sides and past the lines' ends, and a line
// that ends inside the polygon would be dropped. So the lattice is carried on across the
// polygon's whole reach, and the lines are lengthened when the polygon reaches past their
// ends; an area the band covers gets exactly the lines it always got.
template <typename Lay>
void layEachLine(const QPolygonF& polygon, double gridAngle, double gridSpacing, Lay lay)
{
    if (!(gridSpacing > 0) || !std::isfinite(gridSpacing) || polygon.isEmpty()) {
        return;
    }
    const QRectF boundingRect = polygon.boundingRect();
    const QPointF center(boundingRect.x() + 0.5 * boundingRect.width(), boundingRect.y() + 0.5 * boundingRect.height());
    const double maxWidth = qMax(boundingRect.width(), boundingRect.height()) + 2000.0;
    const double halfWidth = 0.5 * maxWidth;
    const double start = center.x() - halfWidth;
    // Every point turns by the same angle: its sine and cosine are taken once, the turn
    // itself is _rotatePoint's.
    const double radians = -gridAngle * M_PI / 180.0;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    auto rotate = [&center, cosine, sine](const QPointF& point) {
        const double dx = point.x() - center.x();
        const double dy = point.y() - center.y();
        return QPointF(dx * cosine - dy * sine + center.x(), dx * sine + dy * cosine + center.y());
    };

    // The polygon turned back into the unturned frame: its reach across the lines and along them.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    double along = 0;
    bool finite = true;
    for (const QPointF& vertex : polygon) {
        const double dx = vertex.x() - center.x();
        const double dy = vertex.y() - center.y();
        const double across = dx * cosine + dy * sine + center.x();
        const double lengthwise = -dx * sine + dy * cosine;
        if (!std::isfinite(across) || !std::isfinite(lengthwise)) {
            finite = false;
            break;
        }
        lowest = std::min(lowest, across);
        highest = std::max(highest, across);
        along = std::max(along, std::abs(lengthwise));
    }
    const double halfLength = finite && !(along < halfWidth - 1.0) ? along + 1000.0 : halfWidth;
    auto layAt = [&](double x) {
        lay(QLineF(rotate(QPointF(x, center.y() - halfLength)), rotate(QPointF(x, center.y() + halfLength))));
    };

    if (finite && lowest < start) {
        const double before = std::ceil((start - lowest) / gridSpacing);
        for (double k = before; k >= 1; k -= 1) {
            layAt(start - k * gridSpacing);
        }
    }
    double x = start;
    for (; x < start + maxWidth; x += gridSpacing) {
        layAt(x);
    }
    if (finite) {
        for (; x <= highest; x += gridSpacing) {
            layAt(x);
        }
    }
}

// Cuts lines with a closed polygon one at a time: a line meeting the polygon's edges at two
// or more distinct points gives the span between the two farthest apart.
class LineClipper
{
public:
    explicit LineClipper(const QPolygonF& polygon) : _polygon(polygon) {}

    void clip(const QLineF& line, QList<QLineF>& result)
    {
        if (_passesBy(line)) {
            return;
        }
        _points.clear();
        const double length = line.length();
        const QPointF across = length > 0 ? QPointF(-line.dy(), line.dx()) / length : QPointF();
        const auto offLine = [&line, &across](const QPointF& point) {
            return std::abs((point.x() - line.x1()) * across.x() + (point.y() - line.y1()) * across.y());
        };
        const auto collect = [this](const QPointF& point) {
            for (const QPointF& other : _points) {
                if (samePoint(other, point)) {
                    return;
                }
            }
            _points.append(point);
        };
        for (int i = 0; i < _polygon.count() - 1; ++i) {
            // A corner on the line (within the plane's rounding) is where its sides meet
            // the line, as they do in exact figures; a side along the line (as a line of
            // the lattice that lies on a side of the area) meets it at no point of its own,
            // only at its two corners through the sides beside it, so the line runs the
            // whole side. Left to the rounding, a crossing somewhere along the side, or
            // none at a corner, would cut such a transect short or drop it.
            const bool startOn = offLine(_polygon[i]) <= kOnLineMeters;
            const bool endOn = offLine(_polygon[i + 1]) <= kOnLineMeters;
            if (startOn || endOn) {
                if (!(startOn && endOn)) {
                    collect(startOn ? _polygon[i] : _polygon[i + 1]);
                }
                continue;
            }
            QPointF point;
            if (segmentIntersection(line.p1(), line.p2(), _polygon[i], _polygon[i + 1], point)) {
                collect(point);
            }
        }
        if (_points.count() > 1) {
            double greatest = 0;
            int first = -1;
            int second = -1;
            for (int a = 0; a < _points.count(); ++a) {
                for (int b = 0; b < _points.count(); ++b) {
                    const double distance = pointDistance(_points[a], _points[b]);
                    if (distance > greatest) {
                        greatest = distance;
                        first = a;
                        second = b;
                    }
                }
            }
            // Two crossings a rounding error apart are the line grazing a vertex: it
            // touches the polygon in one point.
            if (first >= 0 && greatest > minimumSpan) {
                result.append(QLineF(_points[first], _points[second]));
                if (_points.count() > 2) {
                    _measureOutside(_points[first], _points[second]);
                }
            }
        }
    }

    // How much of the kept spans runs outside the polygon, in total and in the longest
    // single stretch: a span across a concave notch is kept whole.
    double outsideLength() const    { return _outsideLength; }
    double longestOutside() const   { return _longestOutside; }

private:
    // A line with every vertex well to one side of it meets no edge. The polygon's reach
    // across the lines' direction is taken once for lines running the same way (the laid
    // lines all do); a vertex within a millimetre of the line gets the full test.
    bool _passesBy(const QLineF& line)
    {
        constexpr double clearance = 1e-3;
        const double dx = line.dx();
        const double dy = line.dy();
        const double length = std::hypot(dx, dy);
        if (!(length > 0) || !std::isfinite(length) || _polygon.isEmpty()) {
            return false;
        }
        const QPointF normal(-dy / length, dx / length);
        if (!_reachKnown || normal != _normal) {
            _normal = normal;
            _nearest = std::numeric_limits<double>::infinity();
            _farthest = -std::numeric_limits<double>::infinity();
            for (const QPointF& vertex : _polygon) {
                const double reach = vertex.x() * normal.x() + vertex.y() * normal.y();
                if (!std::isfinite(reach)) {
                    _nearest = -std::numeric_limits<double>::infinity();
                    _farthest = std::numeric_limits<double>::infinity();
                    break;
                }
                _nearest = std::min(_nearest, reach);
                _farthest = std::max(_farthest, reach);
            }
            _reachKnown = true;
        }
        const double offset = line.x1() * _normal.x() + line.y1() * _normal.y();
        return offset < _nearest - clearance || offset > _farthest + clearance;
    }

    // The span from start to end meets the boundary at every collected point; between two
    // neighbouring points it runs wholly inside or wholly outside, told by the midpoint.
    void _measureOutside(const QPointF& start, const QPointF& end)
    {
        const QPointF direction = end - start;
        QVarLengthArray<double, 16> along;
        for (const QPointF& point : _points) {
            along.append((point.x() - start.x()) * direction.x() + (point.y() - start.y()) * direction.y());
        }
        std::sort(along.begin(), along.end());
        const double squared = direction.x() * direction.x() + direction.y() * direction.y();
        if (!(squared > 0)) {
            return;
        }
        const double length = std::sqrt(squared);
        for (int i = 1; i < along.count(); ++i) {
            const double stretch = (along[i] - along[i - 1]) / squared * length;
            if (!(stretch > minimumOutsideStretch)) {
                continue;
            }
            const QPointF middle = start + direction * (0.5 * (along[i] + along[i - 1]) / squared);
            if (!_polygon.containsPoint(middle, Qt::OddEvenFill)) {
                _outsideLength += stretch;
                _longestOutside = std::max(_longestOutside, stretch);
            }
        }
    }

    // Spans shorter than this are a line grazing a vertex, metres.
    static constexpr double minimumSpan = 1e-3;
    // A corner this near the line lies on it, metres: far above the rounding of the plane
    // (nanometres a kilometre), far below any spacing of lines.
    static constexpr double kOnLineMeters = 1e-6;
    // Stretches shorter than this (a span grazing a vertex) are not counted, metres.
    static constexpr double minimumOutsideStretch = 0.01;

    const QPolygonF& _polygon;
    QVarLengthArray<QPointF, 16> _points;
    double _outsideLength = 0;
    double _longestOutside = 0;
    bool _reachKnown = false;
    QPointF _normal;
    double _nearest = 0;
    double _farthest = 0;
};

// Measures straight legs against a closed polygon: what of each runs outside it, in
// stretches. A leg that runs along an edge, or ends on one, is inside there.
class LegMeasure
{
public:
    explicit LegMeasure(const QPolygonF& closedPolygon) : _polygon(closedPolygon)
    {
        _boxes.reserve(_polygon.count());
        for (int i = 0; i + 1 < _polygon.count(); ++i) {
            const QPointF& a = _polygon[i];
            const QPointF& b = _polygon[i + 1];
            _boxes.append({ std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y()) });
        }
    }

    void measure(const QPointF& from, const QPointF& to)
    {
        const QPointF direction = to - from;
        const double squared = direction.x() * direction.x() + direction.y() * direction.y();
        if (!(squared > 0) || !std::isfinite(squared)) {
            return;
        }
        const double length = std::sqrt(squared);
        const double left = std::min(from.x(), to.x()) - tolerance;
        const double right = std::max(from.x(), to.x()) + tolerance;
        const double bottom = std::min(from.y(), to.y()) - tolerance;
        const double top = std::max(from.y(), to.y()) + tolerance;
        // Where the leg meets the boundary, as fractions of the way; between two neighbouring
        // ones it runs wholly inside or wholly outside, told by the midpoint.
        QVarLengthArray<double, 16> along;
        along.append(0);
        along.append(1);
        for (int i = 0; i < _boxes.count(); ++i) {
            const Box& box = _boxes[i];
            if (box.right < left || box.left > right || box.top < bottom || box.bottom > top) {
                continue;
            }
            QPointF point;
            if (segmentIntersection(from, to, _polygon[i], _polygon[i + 1], point)) {
                const double t = ((point.x() - from.x()) * direction.x() + (point.y() - from.y()) * direction.y()) / squared;
                along.append(std::clamp(t, 0.0, 1.0));
            }
        }
        std::sort(along.begin(), along.end());
        double stretch = 0;
        auto close = [this, &stretch]() {
            if (stretch > minimumOutsideStretch) {
                _outside += stretch;
                _longest = std::max(_longest, stretch);
            }
            stretch = 0;
        };
        for (int i = 1; i < along.count(); ++i) {
            const double piece = (along[i] - along[i - 1]) * length;
            if (!(piece > 0)) {
                continue;
            }
            const QPointF middle = from + direction * (0.5 * (along[i] + along[i - 1]));
            if (_outsidePoint(middle)) {
                stretch += piece;
            } else {
                close();
            }
        }
        close();
    }

    double outsideLength() const    { return _outside; }
    double longestOutside() const   { return _longest; }

private:
    struct Box {
        double left, bottom, right, top;
    };

    bool _outsidePoint(const QPointF& point) const
    {
        if (_polygon.containsPoint(point, Qt::OddEvenFill)) {
            return false;
        }
        // On an edge, within rounding, is inside.
        for (int i = 0; i + 1 < _polygon.count(); ++i) {
            const QPointF& a = _polygon[i];
            const QPointF edge = _polygon[i + 1] - a;
            const double squared = edge.x() * edge.x() + edge.y() * edge.y();
            const double t = squared > 0 ? std::clamp(((point.x() - a.x()) * edge.x() + (point.y() - a.y()) * edge.y()) / squared, 0.0, 1.0) : 0.0;
            if (pointDistance(point, a + edge * t) <= tolerance) {
                return false;
            }
        }
        return true;
    }

    // Closer to the boundary than this is on it, metres: a transect's end lies on the
    // outline, but its way through latitude and longitude moves it by micrometres near a
    // pole (where a latitude's arc sine is steep), so a leg along the outline lies that far
    // off it there.
    static constexpr double tolerance = 1e-3;
    // Stretches shorter than this (a leg grazing a vertex) are not counted, metres.
    static constexpr double minimumOutsideStretch = 0.01;

    const QPolygonF& _polygon;
    QVector<Box> _boxes;
    double _outside = 0;
    double _longest = 0;
};

QPointF toLocal(const QGeoCoordinate& coordinate, const QGeoCoordinate& tangentOrigin)
{
    double north, east, down;
    convertGeoToNed(coordinate, tangentOrigin, &north, &east, &down);
    return QPointF(east, north);
}

QGeoCoordinate toGeo(const QPointF& point, const QGeoCoordinate& tangentOrigin)
{
    QGeoCoordinate coordinate;
    convertNedToGeo(point.y(), point.x(), 0, tangentOrigin, &coordinate);
    return coordinate;
}

// Signed area: positive for counter-clockwise vertices in the east-north plane.
double signedArea(const QPolygonF& polygon)
{
    double sum = 0;
    for (int i = 0; i < polygon.count(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.count()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

// Whether every turn of an unclosed polygon goes the same way (straight runs allowed).
bool isConvex(const QPolygonF& polygon)
{
    int sign = 0;
    for (int i = 0; i < polygon.count(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.count()];
        const QPointF& c = polygon[(i + 2) % polygon.count()];
        const double cross = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
        const int turn = (cross > 0) - (cross < 0);
        if (turn != 0) {
            if (sign != 0 && turn != sign) {
                return false;
            }
            sign = turn;
        }
    }
    return polygon.count() >= 3;
}

// The search over every diagonal from a reflex vertex, keeping the split with the fewest
// pieces. In a partition with the fewest pieces every diagonal ends at a reflex vertex
// (two pieces meeting on a diagonal between convex vertices would form one convex piece),
// so the search finds the optimum. Each sub-polygon's answer is kept: the halves of
// different splits meet the same sub-polygons again and again, and the answer depends on
// the points alone. A split that cannot beat the best one found is not searched further.
class ConvexDecomposer
{
public:
    explicit ConvexDecomposer(bool exhaustive) : _exhaustive(exhaustive) {}

    QList<QPolygonF> decompose(const QPolygonF& polygon)
    {
        if (polygon.count() < 3) {
            return {};
        }
        if (polygon.count() == 3) {
            return { polygon };
        }
        const QByteArray key(reinterpret_cast<const char*>(polygon.constData()), int(polygon.count() * sizeof(QPointF)));
        auto cached = _memo.constFind(key);
        if (cached != _memo.constEnd()) {
            return cached.value();
        }

        const int count = polygon.count();
        QVector<bool> reflex(count);
        int reflexCount = 0;
        for (int i = 0; i < count; ++i) {
            reflex[i] = SurveyComplexItem::vertexIsReflex(polygon, i);
            reflexCount += reflex[i] ? 1 : 0;
        }
        if (reflexCount == 0) {
            _memo.insert(key, { polygon });
            return { polygon };
        }

        // Every piece resolves at most two reflex vertices at its diagonals' ends.
        const int lowerBound = (reflexCount + 1) / 2 + 1;
        int best = std::numeric_limits<int>::max();
        QList<QPolygonF> bestPieces;
        // Past the limit: a first pass takes only splits that leave the reflex vertex convex
        // on both sides; when none exists the second takes the first split that works.
        for (int pass = 0; pass < (_exhaustive ? 1 : 2) && bestPieces.isEmpty(); ++pass) {
        const bool strict = !_exhaustive && pass == 0;
        for (int v = 0; v < count && best > lowerBound && (_exhaustive || bestPieces.isEmpty()); ++v) {
            if (!reflex[v]) {
                continue;
            }
            const int previous = (v + count - 1) % count;
            const int next = (v + 1) % count;
            for (int w = 0; w < count && best > lowerBound && (_exhaustive || bestPieces.isEmpty()); ++w) {
                if (w == v || w == previous || w == next || !SurveyComplexItem::vertexCanSeeOther(polygon, v, w)
                    || !polygon.containsPoint((polygon[v] + polygon[w]) / 2, Qt::OddEvenFill)) {
                    continue;
                }
                QPolygonF left;
                left << polygon[v];
                for (int i = (v + 1) % count;; i = (i + 1) % count) {
                    left << polygon[i];
                    if (i == w) {
                        break;
                    }
                }
                QPolygonF right;
                for (int i = w; i != v; i = (i + 1) % count) {
                    right << polygon[i];
                }
                right << polygon[v];

                // Past the limit only splits that leave v convex on both sides are taken, so
                // every split resolves a reflex vertex.
                if (strict && (SurveyComplexItem::vertexIsReflex(left, 0) || SurveyComplexItem::vertexIsReflex(right, right.count() - 1))) {
                    continue;
                }
                const QList<QPolygonF> leftPieces = decompose(left);
                if (leftPieces.count() + 1 >= best) {
                    continue;
                }
                const QList<QPolygonF> rightPieces = decompose(right);
                const int pieces = leftPieces.count() + rightPieces.count();
                if (pieces < best) {
                    best = pieces;
                    bestPieces = leftPieces + rightPieces;
                }
            }
        }
        }
        QList<QPolygonF> result = bestPieces.isEmpty() ? QList<QPolygonF> { polygon } : bestPieces;
        _memo.insert(key, result);
        return result;
    }

private:
    bool _exhaustive;
    QHash<QByteArray, QList<QPolygonF>> _memo;
};

} // namespace

SurveyComplexItem::SurveyComplexItem(PlanMasterController* masterController, bool flyView, const QString& file, QObject* parent)
    : TransectStyleComplexItem(masterController, flyView, QLatin1String(settingsGroup), parent)
{
    _surveyMetaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/Survey.SettingsGroup.json"), this);
    auto make = [this](const char* factName) {
        FactMetaData* metaData = _surveyMetaDataMap.value(QLatin1String(factName));
        Q_ASSERT(metaData);
        return new SettingsFact(QLatin1String(settingsGroup), metaData, nullptr);
    };
    _gridAngleFact = make(gridAngleName);
    _flyAlternateTransectsFact = make(flyAlternateTransectsName);
    _splitConcavePolygonsFact = make(splitConcavePolygonsName);

    _editorQml = QStringLiteral("qrc:/qml/SurveyItemEditor.qml");

    if (_controllerVehicle) {
        if (_controllerVehicle->multiRotor() && turnAroundDistance()->rawValue() == turnAroundDistance()->rawDefaultValue()) {
            turnAroundDistance()->setRawValue(5);
        }
        if (!_controllerVehicle->fixedWing() && !_controllerVehicle->vtol()) {
            _flyAlternateTransectsFact->setRawValue(false);
        }
    }

    const QString cameraName = _calc().cameraName()->rawValue().toString();
    const bool distanceCamera = cameraName != CameraCalc::manualCameraName() && !cameraName.contains(QLatin1String("Quillon Vireo"))
        && _calc().valueSetIsDistance()->rawValue().toBool();
    if (!distanceCamera) {
        SettingsManager* settings = FactEnvironment::instance() ? FactEnvironment::instance()->settingsManager() : nullptr;
        if (settings && settings->planViewSettings()) {
            _calc().distanceToSurface()->setRawValue(settings->planViewSettings()->defaultMissionItemAltitude()->rawValue());
        }
    }

    for (Fact* fact : { static_cast<Fact*>(_gridAngleFact), static_cast<Fact*>(_flyAlternateTransectsFact),
                        static_cast<Fact*>(_splitConcavePolygonsFact) }) {
        connect(fact, &Fact::valueChanged, this, &SurveyComplexItem::_setDirty);
    }
    connect(this, &SurveyComplexItem::refly90DegreesChanged, this, &SurveyComplexItem::_setDirty);
    for (Fact* fact : { static_cast<Fact*>(_gridAngleFact), static_cast<Fact*>(_flyAlternateTransectsFact),
                        static_cast<Fact*>(_splitConcavePolygonsFact) }) {
        connect(fact, &Fact::valueChanged, this, &SurveyComplexItem::_rebuildTransects);
    }
    connect(this, &SurveyComplexItem::refly90DegreesChanged, this, &SurveyComplexItem::_rebuildTransects);
    connect(&_surveyAreaPolygon, &OrvMapPolygon::isValidChanged, this, &SurveyComplexItem::_updateWizardMode);
    connect(&_surveyAreaPolygon, &OrvMapPolygon::traceModeChanged, this, &SurveyComplexItem::_updateWizardMode);

    if (!file.isEmpty()) {
        _surveyAreaPolygon.loadKMLOrSHPFile(file);
        _surveyAreaPolygon.setDirty(false);
    }
    setDirty(false);
}

SurveyComplexItem::~SurveyComplexItem()
{
    delete _gridAngleFact;
    delete _flyAlternateTransectsFact;
    delete _splitConcavePolygonsFact;
}

void SurveyComplexItem::rotateEntryPoint()
{
    _entryPoint = _entryPoint == EntryLocationLast ? EntryLocationFirst : _entryPoint + 1;
    _rebuildTransects();
    setDirty(true);
}

void SurveyComplexItem::_updateWizardMode()
{
    if (_surveyAreaPolygon.isValid() && !_surveyAreaPolygon.traceMode()) {
        setWizardMode(false);
    }
}

double SurveyComplexItem::timeBetweenShots()
{
    const double speed = _speedSection.flightSpeed()->rawValue().toDouble();
    return speed == 0 ? 0 : _calc().adjustedFootprintFrontal()->rawValue().toDouble() / speed;
}

double SurveyComplexItem::additionalTimeDelay() const
{
    if (!_hoverAndCaptureEnabled()) {
        return 0;
    }
    int points = 0;
    for (const QList<CoordInfo_t>& transect : _transects) {
        points += transect.count();
    }
    return points * hoverAndCaptureDelaySeconds;
}

void SurveyComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;
    _saveWorker(saveObject);
    missionItems.append(saveObject);
}

void SurveyComplexItem::_saveWorker(QJsonObject& saveObject, bool forPresets)
{
    _save(saveObject, forPresets);
    saveObject[QLatin1String(kVersionKey)] = 5;
    saveObject[VisualMissionItem::jsonTypeKey] = VisualMissionItem::jsonTypeComplexItemValue;
    saveObject[ComplexMissionItem::jsonComplexItemTypeKey] = QLatin1String(jsonComplexItemTypeValue);
    saveObject[QLatin1String(_jsonGridAngleKey)] = _gridAngleFact->rawValue().toDouble();
    saveObject[QLatin1String(_jsonFlyAlternateTransectsKey)] = _flyAlternateTransectsFact->rawValue().toBool();
    saveObject[QLatin1String(_jsonSplitConcavePolygonsKey)] = _splitConcavePolygonsFact->rawValue().toBool();
    saveObject[QLatin1String(_jsonEntryPointKey)] = _entryPoint;
    if (!forPresets) {
        _surveyAreaPolygon.saveToJson(saveObject);
    }
}

void SurveyComplexItem::savePreset(const QString& presetName)
{
    // The settings file would take a separator as a nested group: such a preset could
    // not be listed, loaded or deleted again, and could land in another group's place.
    if (presetName.isEmpty() || presetName.contains(QLatin1Char('/')) || presetName.contains(QLatin1Char('\\'))) {
        if (FactEnvironment::instance()) {
            FactEnvironment::instance()->showAppMessage(tr("A preset name cannot be empty or contain '/' or '\\'."), QString());
        }
        return;
    }
    // A preset applies its settings to another area: it keeps none of this one's.
    QJsonObject saveObject;
    _saveWorker(saveObject, true);
    _savePresetJson(presetName, saveObject);
}

void SurveyComplexItem::loadPreset(const QString& presetName)
{
    QString errorString;
    const QJsonObject presetObject = _loadPresetJson(presetName);
    bool loaded = false;
    {
        // Each setting of the preset would rebuild the transects, and write the settings
        // file: they are built, and the file written, once, with all of them.
        const QScopedValueRollback<bool> hold(_rebuildHeld, true);
        const SettingsFact::WriteBatch oneWrite;
        loaded = _loadV4V5(presetObject, 0, errorString, 5, true);
    }
    if (!loaded && FactEnvironment::instance()) {
        FactEnvironment::instance()->showAppMessage(
            QStringLiteral("Internal Error: Preset load failed. Name: %1 Error: %2").arg(presetName, errorString), QString());
    }
    _rebuildTransects();
}

bool SurveyComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    if (!JsonHelper::validateKeys(complexObject, { { kVersionKey, QJsonValue::Double, true } }, errorString)) {
        return false;
    }
    const int version = complexObject[QLatin1String(kVersionKey)].toInt();
    if (version < 2 || version > 5) {
        errorString = tr("Survey items do not support version %1").arg(version);
        return false;
    }
    qCDebug(SurveyComplexItemLog) << "Loading survey complex item version" << version;

    if (version >= 4) {
        if (!_loadV4V5(complexObject, sequenceNumber, errorString, version, false)) {
            return false;
        }
        _recalcComplexDistance();
        if (_cameraShots == 0) {
            _recalcCameraShots();
        }
        setDirty(false);
        return true;
    }

    QJsonObject v3 = complexObject;
    if (version == 2 && v3[VisualMissionItem::jsonTypeKey].toString() == QLatin1String(jsonComplexItemTypeValue)) {
        v3[VisualMissionItem::jsonTypeKey] = VisualMissionItem::jsonTypeComplexItemValue;
        v3[ComplexMissionItem::jsonComplexItemTypeKey] = QLatin1String(jsonComplexItemTypeValue);
    }
    const bool ok = _loadV3(v3, sequenceNumber, errorString);
    if (ok) {
        _rebuildTransects();
        setDirty(false);
    }
    return ok;
}

bool SurveyComplexItem::_loadV4V5(const QJsonObject& complexObject, int sequenceNumber, QString& errorString, int version,
                                  bool forPresets)
{
    QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { VisualMissionItem::jsonTypeKey,           QJsonValue::String, true },
        { ComplexMissionItem::jsonComplexItemTypeKey, QJsonValue::String, true },
        { _jsonEntryPointKey,                       QJsonValue::Double, true },
        { _jsonGridAngleKey,                        QJsonValue::Double, true },
        { _jsonFlyAlternateTransectsKey,            QJsonValue::Bool,   false },
    };
    if (version == 5) {
        keyInfo.append({ _jsonSplitConcavePolygonsKey, QJsonValue::Bool, true });
    }
    if (!JsonHelper::validateKeys(complexObject, keyInfo, errorString)) {
        return false;
    }

    const QString itemType = complexObject[VisualMissionItem::jsonTypeKey].toString();
    const QString complexItemType = complexObject[ComplexMissionItem::jsonComplexItemTypeKey].toString();
    if (itemType != QLatin1String(VisualMissionItem::jsonTypeComplexItemValue) || complexItemType != QLatin1String(jsonComplexItemTypeValue)) {
        const QString appName = FactEnvironment::instance() ? FactEnvironment::instance()->applicationName() : QString();
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3").arg(appName, itemType, complexItemType);
        return false;
    }

    _ignoreRecalc = !forPresets;

    if (!forPresets) {
        setSequenceNumber(sequenceNumber);
        if (!_surveyAreaPolygon.loadFromJson(complexObject, true, errorString)) {
            _surveyAreaPolygon.clear();
            // A failed load must leave the item able to rebuild, or no later edit would.
            _ignoreRecalc = false;
            return false;
        }
    }

    if (!_load(complexObject, forPresets, errorString)) {
        _ignoreRecalc = false;
        return false;
    }

    _gridAngleFact->setRawValue(complexObject[QLatin1String(_jsonGridAngleKey)].toDouble());
    _flyAlternateTransectsFact->setRawValue(complexObject[QLatin1String(_jsonFlyAlternateTransectsKey)].toBool(false));
    if (version == 5) {
        _splitConcavePolygonsFact->setRawValue(complexObject[QLatin1String(_jsonSplitConcavePolygonsKey)].toBool(true));
    }
    _entryPoint = complexObject[QLatin1String(_jsonEntryPointKey)].toInt();

    _ignoreRecalc = false;
    if (_followTerrain) {
        emit followTerrainChanged(true);
    }
    return true;
}

bool SurveyComplexItem::_loadV3(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyValidateInfo> mainKeyInfo = {
        { VisualMissionItem::jsonTypeKey,               QJsonValue::String, true },
        { ComplexMissionItem::jsonComplexItemTypeKey,   QJsonValue::String, true },
        { "polygon",                                    QJsonValue::Array,  true },
        { _jsonV3GridObjectKey,                         QJsonValue::Object, true },
        { _jsonV3CameraObjectKey,                       QJsonValue::Object, false },
        { _jsonV3CameraTriggerDistanceKey,              QJsonValue::Double, true },
        { _jsonV3ManualGridKey,                         QJsonValue::Bool,   true },
        { _jsonV3FixedValueIsAltitudeKey,               QJsonValue::Bool,   true },
        { _jsonV3HoverAndCaptureKey,                    QJsonValue::Bool,   false },
        { _jsonV3Refly90DegreesKey,                     QJsonValue::Bool,   false },
        { _jsonV3CameraTriggerInTurnaroundKey,          QJsonValue::Bool,   false },
    };
    if (!JsonHelper::validateKeys(complexObject, mainKeyInfo, errorString)) {
        return false;
    }

    const QString itemType = complexObject[VisualMissionItem::jsonTypeKey].toString();
    const QString complexItemType = complexObject[ComplexMissionItem::jsonComplexItemTypeKey].toString();
    if (itemType != QLatin1String(VisualMissionItem::jsonTypeComplexItemValue) || complexItemType != QLatin1String(jsonComplexItemTypeValue)) {
        const QString appName = FactEnvironment::instance() ? FactEnvironment::instance()->applicationName() : QString();
        errorString = tr("%1 does not support loading this complex mission item type: %2:%3").arg(appName, itemType, complexItemType);
        return false;
    }

    _ignoreRecalc = true;
    setSequenceNumber(sequenceNumber);

    hoverAndCapture()->setRawValue(complexObject[QLatin1String(_jsonV3HoverAndCaptureKey)].toBool(false));
    refly90Degrees()->setRawValue(complexObject[QLatin1String(_jsonV3Refly90DegreesKey)].toBool(false));
    cameraTriggerInTurnAround()->setRawValue(complexObject[QLatin1String(_jsonV3CameraTriggerInTurnaroundKey)].toBool(false));
    _calc().valueSetIsDistance()->setRawValue(complexObject[QLatin1String(_jsonV3FixedValueIsAltitudeKey)].toBool(true));
    const bool manualGrid = complexObject[QLatin1String(_jsonV3ManualGridKey)].toBool(true);

    const QJsonObject gridObject = complexObject[QLatin1String(_jsonV3GridObjectKey)].toObject();
    const QList<JsonHelper::KeyValidateInfo> gridKeyInfo = {
        { _jsonV3GridAltitudeKey,           QJsonValue::Double, true },
        { _jsonV3GridAltitudeRelativeKey,   QJsonValue::Bool,   true },
        { _jsonV3GridAngleKey,              QJsonValue::Double, true },
        { _jsonV3GridSpacingKey,            QJsonValue::Double, true },
        { _jsonV3EntryPointKey,             QJsonValue::Double, false },
        { _jsonV3TurnaroundDistKey,         QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(gridObject, gridKeyInfo, errorString)) {
        _ignoreRecalc = false;
        return false;
    }

    _gridAngleFact->setRawValue(gridObject[QLatin1String(_jsonV3GridAngleKey)].toDouble());
    turnAroundDistance()->setRawValue(gridObject[QLatin1String(_jsonV3TurnaroundDistKey)].toDouble());
    _entryPoint = gridObject.contains(QLatin1String(_jsonV3EntryPointKey)) ? gridObject[QLatin1String(_jsonV3EntryPointKey)].toInt()
                                                                          : EntryLocationTopRight;
    _calc().distanceToSurface()->setRawValue(gridObject[QLatin1String(_jsonV3GridAltitudeKey)].toDouble());
    _calc().adjustedFootprintSide()->setRawValue(gridObject[QLatin1String(_jsonV3GridSpacingKey)].toDouble());
    _calc().setDistanceToSurfaceRelative(gridObject[QLatin1String(_jsonV3GridAltitudeRelativeKey)].toBool(true));
    _calc().adjustedFootprintFrontal()->setRawValue(complexObject[QLatin1String(_jsonV3CameraTriggerDistanceKey)].toDouble());

    if (manualGrid) {
        _calc().cameraName()->setRawValue(CameraCalc::manualCameraName());
    } else {
        if (!complexObject.contains(QLatin1String(_jsonV3CameraObjectKey))) {
            errorString = tr("%1 but %2 object is missing").arg(QStringLiteral("manualGrid = false"), QStringLiteral("camera"));
            _ignoreRecalc = false;
            return false;
        }
        QJsonObject cameraObject = complexObject[QLatin1String(_jsonV3CameraObjectKey)].toObject();
        if (cameraObject.contains(QStringLiteral("imageSizeOverlap"))) {
            const QJsonValue sideOverlap = cameraObject.value(QStringLiteral("imageSizeOverlap"));
            cameraObject[QLatin1String(_jsonV3SideOverlapKey)] = sideOverlap;
            cameraObject.remove(QStringLiteral("imageSizeOverlap"));
        }
        const QList<JsonHelper::KeyValidateInfo> cameraKeyInfo = {
            { _jsonV3GroundResolutionKey,           QJsonValue::Double, true },
            { _jsonV3FrontalOverlapKey,             QJsonValue::Double, true },
            { _jsonV3SideOverlapKey,                QJsonValue::Double, true },
            { _jsonV3CameraSensorWidthKey,          QJsonValue::Double, true },
            { _jsonV3CameraSensorHeightKey,         QJsonValue::Double, true },
            { _jsonV3CameraResolutionWidthKey,      QJsonValue::Double, true },
            { _jsonV3CameraResolutionHeightKey,     QJsonValue::Double, true },
            { _jsonV3CameraFocalLengthKey,          QJsonValue::Double, true },
            { _jsonV3CameraNameKey,                 QJsonValue::String, true },
            { _jsonV3CameraOrientationLandscapeKey, QJsonValue::Bool,   true },
            { _jsonV3CameraMinTriggerIntervalKey,   QJsonValue::Double, false },
        };
        if (!JsonHelper::validateKeys(cameraObject, cameraKeyInfo, errorString)) {
            _ignoreRecalc = false;
            return false;
        }
        _calc().cameraName()->setRawValue(cameraObject[QLatin1String(_jsonV3CameraNameKey)].toString());
        _calc().landscape()->setRawValue(cameraObject[QLatin1String(_jsonV3CameraOrientationLandscapeKey)].toBool(true));
        _calc().frontalOverlap()->setRawValue(cameraObject[QLatin1String(_jsonV3FrontalOverlapKey)].toInt());
        _calc().sideOverlap()->setRawValue(cameraObject[QLatin1String(_jsonV3SideOverlapKey)].toInt());
        _calc().sensorWidth()->setRawValue(cameraObject[QLatin1String(_jsonV3CameraSensorWidthKey)].toDouble());
        _calc().sensorHeight()->setRawValue(cameraObject[QLatin1String(_jsonV3CameraSensorHeightKey)].toDouble());
        _calc().focalLength()->setRawValue(cameraObject[QLatin1String(_jsonV3CameraFocalLengthKey)].toDouble());
        _calc().imageWidth()->setRawValue(cameraObject[QLatin1String(_jsonV3CameraResolutionWidthKey)].toInt());
        _calc().imageHeight()->setRawValue(cameraObject[QLatin1String(_jsonV3CameraResolutionHeightKey)].toInt());
        _calc().minTriggerInterval()->setRawValue(cameraObject[QLatin1String(_jsonV3CameraMinTriggerIntervalKey)].toDouble(0));
        _calc().imageDensity()->setRawValue(cameraObject[QLatin1String(_jsonV3GroundResolutionKey)].toDouble());
        _calc().fixedOrientation()->setRawValue(false);
    }

    if (!_surveyAreaPolygon.loadFromJson(complexObject, true, errorString)) {
        _surveyAreaPolygon.clear();
        _ignoreRecalc = false;
        return false;
    }

    _ignoreRecalc = false;
    return true;
}

// ---- Camera shots --------------------------------------------------------------------

namespace {

// Lengths as the transects are laid: in the plane about the area's first corner, where a
// transect laid a whole number of trigger distances long is that long to the nanometre.
// (On the globe the same ends lie up to a few parts in a million farther apart: the plane
// is laid on a sphere a little smaller than the one distances are measured on, and grows
// away from its centre; that is no distance begun.) Without an area, on the globe.
class LayingPlane
{
public:
    explicit LayingPlane(const QList<QGeoCoordinate>& area) : _origin(area.isEmpty() ? QGeoCoordinate() : area.first()) {}

    double distance(const QGeoCoordinate& from, const QGeoCoordinate& to) const
    {
        if (!_origin.isValid()) {
            return from.distanceTo(to);
        }
        return QLineF(toLocal(from, _origin), toLocal(to, _origin)).length();
    }

    // One photo per trigger distance begun along a stretch of that length: a stretch within
    // the plane's rounding of a whole number of them begins no other.
    static int photosAlong(double distance, double triggerDistance)
    {
        const double rounding = 1e-6 + 1e-9 * distance;
        return std::max(0, static_cast<int>(std::ceil((distance - rounding) / triggerDistance)));
    }

private:
    QGeoCoordinate _origin;
};

} // namespace

void SurveyComplexItem::_recalcCameraShots()
{
    const double triggerDistance = _calc().adjustedFootprintFrontal()->rawValue().toDouble();
    const LayingPlane plane(_surveyAreaPolygon.coordinateList());
    int shots = 0;
    if (triggerDistance == 0) {
        shots = 0;
    } else if (cameraTriggerInTurnAround()->rawValue().toBool()) {
        // The whole path, as the complex distance runs it.
        double path = 0;
        for (int i = 1; i < _visualTransectPoints.count(); ++i) {
            path += plane.distance(_visualTransectPoints[i - 1].value<QGeoCoordinate>(), _visualTransectPoints[i].value<QGeoCoordinate>());
        }
        shots = LayingPlane::photosAlong(path, triggerDistance);
    } else if (!_loadedMissionItems.isEmpty()) {
        if (hoverAndCapture()->rawValue().toBool()) {
            for (const MissionItem* item : _loadedMissionItems) {
                if (item->command() == MAV_CMD_IMAGE_START_CAPTURE) {
                    ++shots;
                }
            }
        } else {
            // A trigger point may be a condition gate as well as a waypoint (fixed-wing and
            // VTOL vehicles, and firmware that has gates, fly them): both mark where
            // triggering starts and stops.
            bool waitingForStop = false;
            QGeoCoordinate start;
            QGeoCoordinate end;
            for (const MissionItem* item : _loadedMissionItems) {
                if (item->command() == MAV_CMD_NAV_WAYPOINT || item->command() == MAV_CMD_CONDITION_GATE) {
                    (waitingForStop ? end : start) = QGeoCoordinate(item->param5(), item->param6());
                } else if (item->command() == MAV_CMD_DO_SET_CAM_TRIGG_DIST) {
                    waitingForStop = true;
                    if (!(item->param1() > 0)) {
                        if (start.isValid() && end.isValid()) {
                            shots += LayingPlane::photosAlong(plane.distance(end, start), triggerDistance);
                        }
                        start = QGeoCoordinate();
                        end = QGeoCoordinate();
                        waitingForStop = false;
                    }
                }
            }
        }
    } else {
        const bool inner = _hasTurnaround() && !hoverAndCapture()->rawValue().toBool();
        for (const QList<CoordInfo_t>& transect : _transects) {
            if (transect.count() < 2) {
                continue;
            }
            const QGeoCoordinate first = inner && transect.count() >= 4 ? transect[1].coord : transect.first().coord;
            const QGeoCoordinate last = inner && transect.count() >= 4 ? transect[transect.count() - 2].coord : transect.last().coord;
            shots += LayingPlane::photosAlong(plane.distance(first, last), triggerDistance);
        }
    }
    _cameraShots = shots;
    emit cameraShotsChanged();
}

// ---- Transect generation ---------------------------------------------------------------

double SurveyComplexItem::_clampGridAngle90(double gridAngle)
{
    if (gridAngle > 90.0) {
        return gridAngle - 180.0;
    }
    if (gridAngle < -90.0) {
        return gridAngle + 180.0;
    }
    return gridAngle;
}

QPointF SurveyComplexItem::_rotatePoint(const QPointF& point, const QPointF& origin, double angle)
{
    const double radians = -angle * M_PI / 180.0;
    const double dx = point.x() - origin.x();
    const double dy = point.y() - origin.y();
    return QPointF(dx * std::cos(radians) - dy * std::sin(radians) + origin.x(),
                   dx * std::sin(radians) + dy * std::cos(radians) + origin.y());
}

QList<QLineF> SurveyComplexItem::_layLines(const QPolygonF& polygon, double gridAngle, double gridSpacing)
{
    QList<QLineF> lines;
    layEachLine(polygon, gridAngle, gridSpacing, [&lines](const QLineF& line) { lines.append(line); });
    return lines;
}

void SurveyComplexItem::_intersectLinesWithPolygon(const QList<QLineF>& lineList, const QPolygonF& polygon, QList<QLineF>& resultLines)
{
    resultLines.clear();
    LineClipper clipper(polygon);
    for (const QLineF& line : lineList) {
        clipper.clip(line, resultLines);
    }
}

void SurveyComplexItem::_adjustLineDirection(const QList<QLineF>& lineList, QList<QLineF>& resultLines)
{
    resultLines.clear();
    if (lineList.isEmpty()) {
        return;
    }
    const double reference = lineList.first().angle();
    for (const QLineF& line : lineList) {
        resultLines.append(std::abs(line.angle() - reference) > 1.0 ? QLineF(line.p2(), line.p1()) : line);
    }
}

void SurveyComplexItem::_reverseTransectOrder(QList<QList<QGeoCoordinate>>& transects)
{
    std::reverse(transects.begin(), transects.end());
}

void SurveyComplexItem::_reverseInternalTransectPoints(QList<QList<QGeoCoordinate>>& transects)
{
    for (QList<QGeoCoordinate>& transect : transects) {
        std::reverse(transect.begin(), transect.end());
    }
}

void SurveyComplexItem::_adjustTransectsToEntryPointLocation(QList<QList<QGeoCoordinate>>& transects)
{
    if (transects.isEmpty()) {
        return;
    }
    const bool reversePoints = _entryPoint == EntryLocationBottomLeft || _entryPoint == EntryLocationBottomRight;
    const bool reverseTransects = _entryPoint == EntryLocationTopRight || _entryPoint == EntryLocationBottomRight;
    if (reversePoints) {
        qCDebug(SurveyComplexItemLog) << "_adjustTransectsToEntryPointLocation Reverse Points";
        _reverseInternalTransectPoints(transects);
    }
    if (reverseTransects) {
        qCDebug(SurveyComplexItemLog) << "_adjustTransectsToEntryPointLocation Reverse Transects";
        _reverseTransectOrder(transects);
    }
    qCDebug(SurveyComplexItemLog) << "_adjustTransectsToEntryPointLocation Modified entry point:entryLocation"
                                  << transects.first().first() << _entryPoint;
}

void SurveyComplexItem::_optimizeTransectsForShortestDistance(const QGeoCoordinate& distanceCoord,
                                                              QList<QList<QGeoCoordinate>>& transects)
{
    const double distances[4] = {
        distanceCoord.distanceTo(transects.first().first()),
        distanceCoord.distanceTo(transects.first().last()),
        distanceCoord.distanceTo(transects.last().first()),
        distanceCoord.distanceTo(transects.last().last()),
    };
    int shortest = 0;
    for (int i = 1; i < 4; ++i) {
        if (distances[i] < distances[shortest]) {
            shortest = i;
        }
    }
    if (shortest == 1 || shortest == 3) {
        _reverseInternalTransectPoints(transects);
    }
    if (shortest == 2 || shortest == 3) {
        _reverseTransectOrder(transects);
    }
}

QList<QLineF> SurveyComplexItem::_clippedLines(const QPolygonF& closedPolygon, double gridAngle, double gridSpacing,
                                               const QPolygonF* lattice)
{
    const QRectF boundingRect = closedPolygon.boundingRect();
    // Each line is cut as it is laid: only the spans are kept.
    LineClipper clipper(closedPolygon);
    QList<QLineF> clipped;
    bool laid = false;
    QLineF firstLine;
    layEachLine(lattice ? *lattice : closedPolygon, gridAngle, gridSpacing, [&](const QLineF& line) {
        if (!laid) {
            firstLine = line;
            laid = true;
        }
        clipper.clip(line, clipped);
    });
    double outside = clipper.outsideLength();
    double longest = clipper.longestOutside();
    // A line through the centre when the lines leave the polygon with fewer than two. On a
    // lattice shared with neighbouring pieces a single line stays where it is: moved to the
    // centre it would leave a strip along it unflown between this piece's line and theirs.
    if (clipped.count() < (lattice ? 1 : 2) && laid) {
        const QPointF center(boundingRect.x() + 0.5 * boundingRect.width(), boundingRect.y() + 0.5 * boundingRect.height());
        QLineF centerLine = firstLine;
        const QPointF mid = centerLine.p1() + 0.5 * (centerLine.p2() - centerLine.p1());
        centerLine.translate(center - mid);
        clipped.clear();
        LineClipper centerClipper(closedPolygon);
        centerClipper.clip(centerLine, clipped);
        outside = centerClipper.outsideLength();
        longest = centerClipper.longestOutside();
    }
    _transectsOutsideArea += outside;
    _longestOutsideStretch = std::max(_longestOutsideStretch, longest);
    QList<QLineF> result;
    _adjustLineDirection(clipped, result);
    return result;
}

bool SurveyComplexItem::_startWorker(bool refly, QGeoCoordinate& tangentOrigin, QPolygonF& polygonPoints)
{
    if (_ignoreRecalc) {
        return false;
    }
    if (_loadedMissionItemsParent) {
        _discardLoadedItems();
    }
    if (!refly) {
        _transects.clear();
        _transectsPathHeightInfo.clear();
        _transectsOutsideArea = 0;
        _longestOutsideStretch = 0;
        _legsOutsideArea = 0;
        _longestLegOutside = 0;
        _transectPieces.clear();
        _areaCrossesItself = false;
    }
    if (_surveyAreaPolygon.count() < 3) {
        return false;
    }
    const QList<QGeoCoordinate>& vertices = _surveyAreaPolygon.coordinateList();
    tangentOrigin = vertices.first();
    qCDebug(SurveyComplexItemLog) << "_rebuildTransectsPhase1 Convert polygon to NED - _surveyAreaPolygon.count():tangentOrigin"
                                  << vertices.count() << tangentOrigin;
    polygonPoints.clear();
    polygonPoints << QPointF(0, 0);
    for (int i = 1; i < vertices.count(); ++i) {
        polygonPoints << toLocal(vertices[i], tangentOrigin);
        qCDebug(SurveyComplexItemLog) << "_rebuildTransectsPhase1 vertex:x:y" << i << polygonPoints.last().x() << polygonPoints.last().y();
    }
    // An outline that crosses or touches itself has no inside to cover: no flight lines
    // are laid over it, and the editor says why.
    if (outlineCrossesItself(polygonPoints)) {
        _areaCrossesItself = true;
        return false;
    }
    return true;
}

void SurveyComplexItem::_rebuildTransectsPhase1()
{
    const bool wasCrossing = _areaCrossesItself;
    _rebuildTransectsPhase1Passes();
    if (!_ignoreRecalc) {
        _measureLegsOutside();
        _spacingBelowMinimum = _surveyAreaPolygon.count() >= 3 && !_areaCrossesItself
            && !(_calc().adjustedFootprintSide()->rawValue().toDouble() >= minimumGridSpacing);
        emit areaChecksChanged();
        if (wasCrossing != _areaCrossesItself) {
            emit readyForSaveStateChanged();
        }
    }
}

void SurveyComplexItem::_measureLegsOutside()
{
    _legsOutsideArea = 0;
    _longestLegOutside = 0;
    if (_areaCrossesItself || _surveyAreaPolygon.count() < 3 || _transects.count() < 2) {
        return;
    }
    const QList<QGeoCoordinate>& vertices = _surveyAreaPolygon.coordinateList();
    const QGeoCoordinate& tangentOrigin = vertices.first();
    QPolygonF closed;
    closed << QPointF(0, 0);
    for (int i = 1; i < vertices.count(); ++i) {
        closed << toLocal(vertices[i], tangentOrigin);
    }
    closed << closed.first();

    auto point = [](const QList<CoordInfo_t>& transect, TransectPointKind kind, bool last) -> const QGeoCoordinate* {
        for (int i = 0; i < transect.count(); ++i) {
            const CoordInfo_t& info = transect[last ? transect.count() - 1 - i : i];
            if (info.coordType == kind) {
                return &info.coord;
            }
        }
        return nullptr;
    };
    LegMeasure legs(closed);
    const bool pieced = _transectPieces.count() == _transects.count();
    for (int i = 1; i < _transects.count(); ++i) {
        // Both ends of a leg within one convex piece lie on its boundary: the leg runs inside
        // the piece, and so inside the area.
        if (pieced && _transectPieces[i] >= 0 && _transectPieces[i] == _transectPieces[i - 1]) {
            continue;
        }
        const QGeoCoordinate* exit = point(_transects[i - 1], PolygonExit, true);
        const QGeoCoordinate* entry = point(_transects[i], PolygonEntry, false);
        if (exit && entry) {
            legs.measure(toLocal(*exit, tangentOrigin), toLocal(*entry, tangentOrigin));
        }
    }
    _legsOutsideArea = legs.outsideLength();
    _longestLegOutside = legs.longestOutside();
}

void SurveyComplexItem::_rebuildTransectsPhase1Passes()
{
    const bool split = _splitConcavePolygonsFact->rawValue().toBool();
    if (split) {
        _rebuildTransectsPhase1WorkerSplitPolygons(false);
    } else {
        _rebuildTransectsPhase1WorkerSinglePolygon(false);
    }
    if (refly90Degrees()->rawValue().toBool()) {
        if (split) {
            _rebuildTransectsPhase1WorkerSplitPolygons(true);
        } else {
            _rebuildTransectsPhase1WorkerSinglePolygon(true);
        }
    }
}

void SurveyComplexItem::_rebuildTransectsPhase1WorkerSinglePolygon(bool refly)
{
    QGeoCoordinate tangentOrigin;
    QPolygonF polygon;
    if (!_startWorker(refly, tangentOrigin, polygon)) {
        return;
    }
    polygon << polygon.first();

    double gridAngle = _clampGridAngle90(_gridAngleFact->rawValue().toDouble()) + (refly ? 90 : 0);
    double gridSpacing = _calc().adjustedFootprintSide()->rawValue().toDouble();
    if (gridSpacing < minimumGridSpacing) {
        gridSpacing = 100000;
    }
    qCDebug(SurveyComplexItemLog) << "_rebuildTransectsPhase1 gridSpacing:gridAngle:refly" << gridSpacing << gridAngle << refly;

    QList<QList<QGeoCoordinate>> transects;
    for (const QLineF& line : _clippedLines(polygon, gridAngle, gridSpacing)) {
        transects.append({ toGeo(line.p1(), tangentOrigin), toGeo(line.p2(), tangentOrigin) });
    }
    _finishTransects(refly, transects);
}

void SurveyComplexItem::_rebuildTransectsPhase1WorkerSplitPolygons(bool refly)
{
    QGeoCoordinate tangentOrigin;
    QPolygonF polygon;
    if (!_startWorker(refly, tangentOrigin, polygon)) {
        return;
    }
    const bool sameArea = _splitArea.count() == polygon.count()
        && std::memcmp(_splitArea.constData(), polygon.constData(), size_t(polygon.count()) * sizeof(QPointF)) == 0;
    if (!sameArea) {
        _splitPieces.clear();
        decomposeConvex(polygon, _splitPieces);
        _splitArea = polygon;
    }
    // Each piece is covered on its own; the vehicle flies from the last transect of one
    // straight to the first of the next. The pieces of a split area take their lines from
    // one lattice laid over the whole area, so that the lines of neighbouring pieces meet
    // at the seam between them as the area's lines would, with no strip left between.
    QPolygonF lattice = polygon;
    lattice << polygon.first();
    const bool pieced = _splitPieces.count() > 1;
    for (QPolygonF piece : _splitPieces) {
        // A piece is known by where its transects begin in the list.
        const int id = isConvex(piece) ? _transects.count() : -1;
        piece << piece.first();
        _rebuildTransectsFromPolygon(refly, piece, tangentOrigin, pieced ? &lattice : nullptr);
        while (_transectPieces.count() < _transects.count()) {
            _transectPieces.append(id);
        }
    }
}

void SurveyComplexItem::_rebuildTransectsFromPolygon(bool refly, const QPolygonF& polygon, const QGeoCoordinate& tangentOrigin,
                                                     const QPolygonF* lattice)
{
    const double gridAngle = _clampGridAngle90(_gridAngleFact->rawValue().toDouble()) + (refly ? 90 : 0);
    double gridSpacing = _calc().adjustedFootprintSide()->rawValue().toDouble();
    const bool spacingUsable = !(gridSpacing < minimumGridSpacing);
    if (!spacingUsable) {
        gridSpacing = 100000;
    }
    // Below the minimum spacing every piece gets its single line through its centre.
    const QPolygonF* sharedLattice = spacingUsable ? lattice : nullptr;
    QList<QList<QGeoCoordinate>> transects;
    for (const QLineF& line : _clippedLines(polygon, gridAngle, gridSpacing, sharedLattice)) {
        transects.append({ toGeo(line.p1(), tangentOrigin), toGeo(line.p2(), tangentOrigin) });
    }
    _finishTransects(refly, transects);
    qCDebug(SurveyComplexItemLog) << "_transects.size() " << _transects.count();
}

void SurveyComplexItem::_finishTransects(bool refly, QList<QList<QGeoCoordinate>>& transects)
{
    _adjustTransectsToEntryPointLocation(transects);

    if (refly && !_transects.isEmpty() && !_transects.last().isEmpty() && !transects.isEmpty()) {
        _optimizeTransectsForShortestDistance(_transects.last().last().coord, transects);
    }

    if (_flyAlternateTransectsFact->rawValue().toBool()) {
        QList<QList<QGeoCoordinate>> alternating;
        for (int i = 0; i < transects.count(); i += 2) {
            alternating.append(transects[i]);
        }
        for (int i = (transects.count() - 1) | 1; i >= 1; i -= 2) {
            if (i < transects.count()) {
                alternating.append(transects[i]);
            }
        }
        transects = alternating;
    }

    for (int i = 1; i < transects.count(); i += 2) {
        std::reverse(transects[i].begin(), transects[i].end());
    }

    const double triggerDistance = _calc().adjustedFootprintFrontal()->rawValue().toDouble();
    const bool hover = hoverAndCapture()->rawValue().toBool();
    for (const QList<QGeoCoordinate>& transect : transects) {
        const QGeoCoordinate& start = transect.first();
        const QGeoCoordinate& end = transect.last();
        QList<CoordInfo_t> points { { start, PolygonEntry }, { end, PolygonExit } };

        if (triggerDistance != 0 && hover) {
            const double length = start.distanceTo(end);
            const double azimuth = start.azimuthTo(end);
            if (length > triggerDistance) {
                const int count = static_cast<int>(std::floor(length / triggerDistance));
                for (int i = 1; i <= count; ++i) {
                    points.insert(i, { start.atDistanceAndAzimuth(i * triggerDistance, azimuth), HoverCapture });
                }
            }
        }

        if (_hasTurnaround()) {
            const double distance = _turnAroundDistance();
            QGeoCoordinate before = start.atDistanceAndAzimuth(-distance, start.azimuthTo(end));
            before.setAltitude(qQNaN());
            QGeoCoordinate after = end.atDistanceAndAzimuth(-distance, end.azimuthTo(start));
            after.setAltitude(qQNaN());
            points.prepend({ before, TurnaroundExtension });
            points.append({ after, TurnaroundExtension });
        }
        _transects.append(points);
    }
}

VisualMissionItem::ReadyForSaveState SurveyComplexItem::readyForSaveState() const
{
    const ReadyForSaveState state = TransectStyleComplexItem::readyForSaveState();
    return state == ReadyForSave && _areaCrossesItself ? NotReadyForSaveData : state;
}

QString SurveyComplexItem::readyForSaveText() const
{
    if (TransectStyleComplexItem::readyForSaveState() == ReadyForSave && _areaCrossesItself) {
        return tr("Incomplete: The survey area's outline crosses itself.");
    }
    return TransectStyleComplexItem::readyForSaveText();
}

QString SurveyComplexItem::readyForUploadText() const
{
    if (TransectStyleComplexItem::readyForSaveState() == ReadyForSave && _areaCrossesItself) {
        return readyForSaveText();
    }
    return TransectStyleComplexItem::readyForUploadText();
}

bool SurveyComplexItem::outlineCrossesItself(const QPolygonF& outline)
{
    // Repeated points (a vertex dropped twice on the same spot) make no edge of their own.
    QVector<QPointF> points;
    points.reserve(outline.count());
    for (const QPointF& point : outline) {
        if (points.isEmpty() || point != points.last()) {
            points.append(point);
        }
    }
    while (points.count() > 1 && points.last() == points.first()) {
        points.removeLast();
    }
    const int count = points.count();
    if (count < 3) {
        return false;
    }
    auto orientation = [](const QPointF& a, const QPointF& b, const QPointF& c) {
        const double cross = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
        return (cross > 0) - (cross < 0);
    };
    auto within = [](const QPointF& a, const QPointF& b, const QPointF& p) {
        return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) && std::min(a.y(), b.y()) <= p.y()
            && p.y() <= std::max(a.y(), b.y());
    };
    auto meet = [&](const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d) {
        const int o1 = orientation(a, b, c);
        const int o2 = orientation(a, b, d);
        const int o3 = orientation(c, d, a);
        const int o4 = orientation(c, d, b);
        if (o1 != o2 && o3 != o4) {
            return true;
        }
        return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) || (o3 == 0 && within(c, d, a))
            || (o4 == 0 && within(c, d, b));
    };
    QVector<QRectF> boxes(count);
    for (int i = 0; i < count; ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % count];
        boxes[i] = QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    }
    for (int i = 0; i < count; ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % count];
        // Neighbouring edges share a vertex; they only fold back onto each other.
        const QPointF& afterB = points[(i + 2) % count];
        if (count > 3 && orientation(a, b, afterB) == 0 && ((afterB.x() - b.x()) * (a.x() - b.x()) + (afterB.y() - b.y()) * (a.y() - b.y())) > 0) {
            return true;
        }
        for (int j = i + 2; j < count; ++j) {
            if (i == 0 && j == count - 1) {
                continue;
            }
            const QRectF& p = boxes[i];
            const QRectF& q = boxes[j];
            if (p.right() < q.left() || q.right() < p.left() || p.bottom() < q.top() || q.bottom() < p.top()) {
                continue;
            }
            if (meet(a, b, points[j], points[(j + 1) % count])) {
                return true;
            }
        }
    }
    return false;
}

// ---- Convex decomposition ---------------------------------------------------------------

bool SurveyComplexItem::vertexIsReflex(const QPolygonF& polygon, int vertex)
{
    const int count = polygon.count();
    const QPointF& b = polygon[(vertex + count - 1) % count];
    const QPointF& v = polygon[vertex];
    const QPointF& n = polygon[(vertex + 1) % count];
    const double cross = (v.x() - b.x()) * (n.y() - b.y()) - (n.x() - b.x()) * (v.y() - b.y());
    return cross > 0;
}

bool SurveyComplexItem::vertexCanSeeOther(const QPolygonF& polygon, int vertexA, int vertexB)
{
    const int count = polygon.count();
    if (vertexA == vertexB || vertexB == (vertexA + 1) % count || vertexB == (vertexA + count - 1) % count) {
        return false;
    }
    const QPointF& a = polygon[vertexA];
    const QPointF& b = polygon[vertexB];
    const double length = pointDistance(a, b);
    for (int c = 0; c < count; ++c) {
        const int d = (c + 1) % count;
        if (c == vertexA || c == vertexB || d == vertexA || d == vertexB) {
            continue;
        }
        QPointF point;
        if (segmentIntersection(a, b, polygon[c], polygon[d], point)) {
            if (pointDistance(a, point) < length) {
                return false;
            }
        }
    }
    return true;
}

int SurveyComplexItem::reflexVertexCount(const QPolygonF& polygon)
{
    int count = 0;
    for (int i = 0; i < polygon.count(); ++i) {
        count += vertexIsReflex(polygon, i) ? 1 : 0;
    }
    return count;
}

void SurveyComplexItem::decomposeConvex(const QPolygonF& polygon, QList<QPolygonF>& pieces)
{
    if (polygon.count() < 3) {
        return;
    }
    // The reflex test expects clockwise vertices; an outline given the other way round is
    // turned, decomposed and its pieces turned back, rather than cut into triangles.
    if (signedArea(polygon) > 0) {
        QPolygonF clockwise(polygon);
        std::reverse(clockwise.begin(), clockwise.end());
        QList<QPolygonF> clockwisePieces;
        decomposeConvex(clockwise, clockwisePieces);
        for (QPolygonF& piece : clockwisePieces) {
            std::reverse(piece.begin(), piece.end());
            pieces.append(piece);
        }
        return;
    }
    ConvexDecomposer decomposer(reflexVertexCount(polygon) <= exhaustiveReflexLimit);
    pieces.append(decomposer.decompose(polygon));
}
