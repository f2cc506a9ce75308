/*
 * Draws a mission's height profile: the terrain, the flight path over it and the legs that collide
 * with the terrain. Change signals start a short timer, which asks for a polish and an update; the
 * polish step turns the segments into lists of points, and updatePaintNode copies those lists into
 * scene graph nodes. _walkSegments is the common route through the mission, used for finding the
 * ranges, for drawing and for the values under the pointer. Pan and zoom only change a matrix over
 * the finished points, so they need no rebuild.
 */
#include "TerrainProfile.h"

#include "ComplexMissionItem.h"
#include "FlightPathSegment.h"
#include "MissionController.h"
#include "MissionSettingsItem.h"
#include "QmlObjectListModel.h"
#include "TakeoffMissionItem.h"
#include "VisualMissionItem.h"

#include <QMatrix4x4>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGTransformNode>

#include <cfloat>
#include <cmath>
#include <limits>

ORV_LOGGING_CATEGORY(TerrainProfileLog, "TerrainProfileLog")

namespace {

// Distance of each sample from the segment's start; the first sample counts as the start.
double sampleDistance(const FlightPathSegment* segment, int index)
{
    // distanceTo measures along the ground and leaves altitude out, so a steep sample is no
    // further away than a flat one.
    return index == 0 ? 0.0 : segment->coordinate1().distanceTo(segment->amslTerrainHeights()[index]);
}

// Climb per metre along the segment; a segment of no length has none.
double segmentSlope(const FlightPathSegment* segment)
{
    const double length = segment->totalDistance();
    // From 100 m to 150 m over a length of 200 m gives 0.25. The test on length avoids a division
    // by zero.
    return length > 0 ? (segment->coord2AMSLAlt() - segment->coord1AMSLAlt()) / length : 0.0;
}

// Widens the caller's two values and does not reset them, so one pair can gather the extremes of a
// whole mission. Samples without a finite altitude are ignored.
void calcMinMaxTerrainAlt(const FlightPathSegment* segment, double& terrainMin, double& terrainMax)
{
    for (const QGeoCoordinate& sample : segment->amslTerrainHeights()) {
        const double altitude = sample.altitude();
        if (std::isfinite(altitude)) {
            terrainMin = qMin(terrainMin, altitude);
            terrainMax = qMax(terrainMax, altitude);
        }
    }
}

// The largest height of the flight path above the sampled terrain.
void calcAltDiffMax(const FlightPathSegment* segment, double& heightRange)
{
    const double slope = segmentSlope(segment);
    const QList<QGeoCoordinate>& samples = segment->amslTerrainHeights();
    for (int i = 0; i < samples.count(); ++i) {
        // With a start of 100 m, a slope of 0.25 and a sample 80 m along whose terrain is 30 m
        // high, the height is 100 + 20 - 30 = 90.
        const double height = segment->coord1AMSLAlt() + slope * sampleDistance(segment, i) - samples[i].altitude();
        if (std::isfinite(height)) {
            heightRange = qMax(heightRange, height);
        }
    }
}

} // namespace

TerrainProfile::TerrainProfile(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode, and the item stays invisible.
    setFlag(ItemHasContents, true);

    // Starting a running timer begins its interval again, which is how a burst of changes ends in
    // a single redraw.
    _updateTimer.setSingleShot(true);
    _updateTimer.setInterval(kUpdateDelayMsecs);
    connect(&_updateTimer, &QTimer::timeout, this, &TerrainProfile::_actualUpdate);

    // A new size or altitude reference redraws the chart whatever the mission's length.
    connect(this, &QQuickItem::heightChanged, this, &TerrainProfile::_onChartChanged);
    connect(this, &QQuickItem::widthChanged, this, &TerrainProfile::_onChartChanged);
    connect(this, &TerrainProfile::referenceChanged, this, &TerrainProfile::_onChartChanged);

    // Made straight into a window, the item missed its own scene change.
    if (window()) {
        _scheduleRepaint();
    }
}

TerrainProfile::~TerrainProfile() = default;

void TerrainProfile::setMissionController(MissionController* missionController)
{
    if (missionController == _missionController) {
        return;
    }
    // The connections are kept one by one so that exactly those to the previous controller are
    // cut.
    for (const QMetaObject::Connection& connection : qAsConst(_controllerConnections)) {
        disconnect(connection);
    }
    _controllerConnections.clear();

    _missionController = missionController;
    emit missionControllerChanged();

    if (_missionController) {
        _controllerConnections
            << connect(_missionController, &MissionController::visualItemsChanged, this, &TerrainProfile::_onUpdateRequested)
            << connect(_missionController, &MissionController::recalcTerrainProfile, this, &TerrainProfile::_onUpdateRequested)
            << connect(_missionController, &MissionController::terrainProfileActiveChanged, this, &TerrainProfile::_setActive);
    }
    // Also runs for a null controller: the rebuild then empties the point lists, and the old chart
    // disappears.
    _scheduleRepaint();
}

void TerrainProfile::setPixelsPerMeter(double pixelsPerMeter)
{
    if (pixelsPerMeter != _pixelsPerMeter) {
        _pixelsPerMeter = pixelsPerMeter;
        emit pixelsPerMeterChanged();
    }
}

void TerrainProfile::setReference(Reference reference)
{
    if (reference != _reference) {
        _reference = reference;
        emit referenceChanged();
    }
}

void TerrainProfile::setPointerPos(const QPoint& pointerPos)
{
    if (pointerPos != _pointerPos) {
        _pointerPos = pointerPos;
        emit pointerPosChanged();
        // Listeners to pointerPosChanged run before this, so during that signal the distance and
        // altitudes still belong to the previous position.
        _updateAltitudes();
    }
}

double TerrainProfile::getMissionDistance() const
{
    if (!_missionController) {
        return 1;
    }
    const double distance = _missionController->missionDistance();
    // The result is always positive and finite: no controller, an empty mission and a non-finite
    // distance all give 1.
    return distance > 0 && std::isfinite(distance) ? distance : 1;
}

void TerrainProfile::_setActive(bool isActive)
{
    if (isActive != _active) {
        qCDebug(TerrainProfileLog) << "_setActive" << isActive;
        _active = isActive;
    }
    // Each report of the mission's flight status redraws the chart once as the mission
    // stands, also a mission too long to be followed through its terrain refreshes: its
    // legs and its axes are its own, never those of the mission shown before it.
    _updateTimer.start();
}

void TerrainProfile::_onUpdateRequested()
{
    // A burst of requests makes one repaint, kUpdateDelayMsecs after the last.
    if (_active) {
        _updateTimer.start();
    }
}

void TerrainProfile::_onChartChanged()
{
    _updateTimer.start();
}

void TerrainProfile::_actualUpdate()
{
    qCDebug(TerrainProfileLog) << "_actualUpdate";
    emit missionDistanceChanged();
    _scheduleRepaint();
}

void TerrainProfile::_scheduleRepaint()
{
    // Both calls are needed. polish() leads to updatePolish, which rebuilds the points, and
    // update() leads to updatePaintNode, which copies them to the nodes; Qt Quick runs them in
    // that order before the frame.
    polish();
    update();
}

void TerrainProfile::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    // The chart is drawn when it is first shown, whether or not the profile is active.
    if (change == ItemSceneChange && value.window) {
        _scheduleRepaint();
    }
}

// Calls visit for each segment in mission order with the distance at which it starts, until visit
// returns false. A complex item with segments of 100 m and 50 m, followed by a simple segment of
// 30 m, gives starts of 0, 100 and 150. Null segments and items of other types are skipped and add
// no distance.
void TerrainProfile::_walkSegments(const std::function<bool(const FlightPathSegment*, double)>& visit) const
{
    if (!_missionController) {
        return;
    }
    QmlObjectListModel* items = _missionController->visualItems();
    double distance = 0;
    for (int i = 0; i < items->count(); ++i) {
        auto* item = qobject_cast<VisualMissionItem*>(items->get(i));
        if (!item) {
            continue;
        }
        if (auto* complexItem = qobject_cast<ComplexMissionItem*>(item)) {
            QmlObjectListModel* segments = complexItem->flightPathSegments();
            if (segments->count() > 0) {
                for (int j = 0; j < segments->count(); ++j) {
                    auto* segment = qobject_cast<FlightPathSegment*>(segments->get(j));
                    if (!segment) {
                        continue;
                    }
                    if (!visit(segment, distance)) {
                        return;
                    }
                    distance += segment->totalDistance();
                }
            } else {
                // A complex item without segments is not visited, but its length still counts, so
                // that what follows it is drawn at the right place.
                distance += complexItem->complexDistance();
            }
        }
        if (const FlightPathSegment* segment = item->simpleFlightPathSegment()) {
            if (!visit(segment, distance)) {
                return;
            }
            distance += segment->totalDistance();
        }
    }
}

void TerrainProfile::_setRange(double rangeMin, double rangeMax)
{
    _rangeMin = rangeMin;
    emit rangeMinChanged();
    _rangeMax = rangeMax;
    emit rangeMaxChanged();
}

// Runs on the GUI thread, where the mission objects may be read and signals emitted; the rendering
// step afterwards only needs the stored points.
void TerrainProfile::updatePolish()
{
    _buildGeometry();
}

void TerrainProfile::_buildGeometry()
{
    bool unavailable = false;
    _walkSegments([&unavailable](const FlightPathSegment* segment, double) {
        // The first segment that has no samples and reports its terrain as unavailable settles the
        // answer and ends the walk.
        unavailable = segment->amslTerrainHeights().isEmpty() && segment->terrainUnavailable();
        return !unavailable;
    });
    if (unavailable != _terrainUnavailable) {
        _terrainUnavailable = unavailable;
        emit terrainUnavailableChanged();
    }

    // Emptied before the test for a controller, so that losing the controller also clears the
    // chart.
    _terrainLines.clear();
    _terrainFill.clear();
    _noTerrainLines.clear();
    _flightLines.clear();
    _collidingFlightLines.clear();
    // The size is kept for the whole build, so all segments are mapped with the same height.
    _paintHeight = height();

    if (!_missionController) {
        return;
    }

    // The extremes start reversed, so the first finite sample replaces both. With no sample at all
    // they lose against the mission's own altitudes in the comparisons below.
    double terrainMin = std::numeric_limits<double>::max();
    double terrainMax = -std::numeric_limits<double>::max();
    // DBL_MIN is the smallest normal positive double, not a negative number. It keeps the later
    // division by heightRange from being a division by zero when no leg is above its terrain.
    double heightRange = DBL_MIN;
    _walkSegments([&](const FlightPathSegment* segment, double) {
        calcMinMaxTerrainAlt(segment, terrainMin, terrainMax);
        calcAltDiffMax(segment, heightRange);
        return true;
    });

    const double minAMSL = _missionController->minAMSLAltitude();
    const double maxAMSL = _missionController->maxAMSLAltitude();
    const double offset = qMin(minAMSL, terrainMin);
    // A mission between 120 m and 200 m over terrain from 90 m to 150 m gives offset 90 and range
    // 110.
    double range = qMax(terrainMax, maxAMSL) - offset;
    // A mission flown level with no terrain under it spans no altitude: it is drawn along
    // the bottom of a span of kLevelSpanMeters rather than on an infinite scale, and the
    // axis reads that span.
    if (!(range > 0) || !std::isfinite(range)) {
        range = kLevelSpanMeters;
    }

    // A mission of no length has no horizontal scale; everything then stays at the left.
    const double missionDistance = _missionController->missionDistance();
    // An item 800 pixels wide showing 4000 m gives 0.2 pixels per metre.
    const double pixelsPerMeter = missionDistance > 0 && std::isfinite(missionDistance) ? width() / missionDistance : 0;
    _paintPixelsPerMeter = pixelsPerMeter;

    switch (_reference) {
    case MSL:
        // min(minAMSL, terrainMin) to max(terrainMax, maxAMSL): the span drawn.
        _setRange(offset, offset + range);
        break;
    case AGL:
        // The axis starts at the terrain and ends at the greatest height above it, the same value
        // that scales the legs in this mode.
        _setRange(0, heightRange);
        break;
    case HGT: {
        double home = 0;
        const MissionSettingsItem* settings = _missionController->settingsItem();
        // The controller's own settings item comes first; the one known to the takeoff item is
        // used only when that is missing.
        if (!settings) {
            if (const TakeoffMissionItem* takeoff = _missionController->takeoffMissionItem()) {
                settings = takeoff->settingsItem();
            }
        }
        if (settings) {
            home = settings->coordinate().altitude();
            // A coordinate without altitude reports NaN, which would spoil both ends of the axis,
            // so home then counts as 0.
            if (!std::isfinite(home)) {
                home = 0;
            }
        }
        // Only the labels move, not the drawing: with offset 90, range 110 and home at 100 the
        // axis reads from -10 to 100.
        _setRange(offset - home, offset + range - home);
        break;
    }
    case NONE:
        // The axis keeps the range it had before.
        break;
    }

    _walkSegments([&](const FlightPathSegment* segment, double distance) {
        _addFlightProfileSegment(segment, distance, range, heightRange, offset);
        _addTerrainProfileSegment(segment, distance, range, offset);
        return true;
    });

    // Written without the setter, so the signal goes out after each build, also when the scale is
    // the same.
    _pixelsPerMeter = pixelsPerMeter;
    emit pixelsPerMeterChanged();
}

void TerrainProfile::_addLine(Points& points, double x1, double y1, double x2, double y2)
{
    // Values beyond a float's range (a leg far below the terrain on a tiny height
    // scale) would make the renderer draw across the whole window.
    const float fx1 = float(x1), fy1 = float(y1), fx2 = float(x2), fy2 = float(y2);
    if (!std::isfinite(fx1) || !std::isfinite(fy1) || !std::isfinite(fx2) || !std::isfinite(fy2)) {
        return;
    }
    // Points are added in pairs because the nodes draw separate lines: each two points make one
    // line, and a single odd point would shift all that follow.
    QSGGeometry::Point2D point;
    point.set(fx1, fy1);
    points.append(point);
    point.set(fx2, fy2);
    points.append(point);
}

void TerrainProfile::_addTriangle(Points& points, double x1, double y1, double x2, double y2, double x3, double y3)
{
    // All six values are tested before any point is added. A triangle is taken whole or not at
    // all, which keeps the list in groups of three.
    const float values[6] = { float(x1), float(y1), float(x2), float(y2), float(x3), float(y3) };
    for (float value : values) {
        if (!std::isfinite(value)) {
            return;
        }
    }
    for (int i = 0; i < 6; i += 2) {
        QSGGeometry::Point2D point;
        point.set(values[i], values[i + 1]);
        points.append(point);
    }
}

void TerrainProfile::_addTerrainProfileSegment(const FlightPathSegment* segment, double distance, double range, double offset)
{
    const double h = _paintHeight;
    const double ppm = _paintPixelsPerMeter;
    const QList<QGeoCoordinate>& samples = segment->amslTerrainHeights();
    // Pixel y grows downwards, so the offset altitude lies at h. With h 200, offset 90 and range
    // 110, an altitude of 145 maps to 200 - 0.5 * 200 = 100. Altitudes below the offset are held
    // at the bottom edge, and a NaN lands there too, since its comparison inside qMax is false.
    auto mapAltitude = [&](double altitude) { return h - qMax(0.0, (altitude - offset) / range) * h; };

    if (samples.isEmpty()) {
        // A segment without samples gets a flat line along the bottom in a list of its own, so it
        // can be told from real terrain.
        _addLine(_noTerrainLines, distance * ppm, h, distance * ppm + ppm * segment->totalDistance(), h);
        return;
    }

    if (_reference == AGL) {
        // Heights above the terrain: the terrain is the bottom edge.
        const double x1 = distance * ppm;
        const double x2 = (distance + segment->totalDistance()) * ppm;
        _addLine(_terrainLines, x1, h, x2, h);
        // All corners lie on the bottom edge, so these triangles cover no area and no fill shows.
        _addTriangle(_terrainFill, x1, h, x1, h, x2, h);
        _addTriangle(_terrainFill, x2, h, x2, h, x1, h);
        return;
    }

    // Works on neighbouring samples, so n samples give n - 1 pieces and a single sample draws
    // nothing.
    for (int i = 1; i < samples.count(); ++i) {
        const double xp = (sampleDistance(segment, i - 1) + distance) * ppm;
        const double xc = (sampleDistance(segment, i) + distance) * ppm;
        const double yp = mapAltitude(samples[i - 1].altitude());
        const double yc = mapAltitude(samples[i].altitude());
        _addLine(_terrainLines, xp, yp, xc, yc);
        // The two triangles together fill the four-cornered strip between the terrain line and the
        // bottom edge.
        _addTriangle(_terrainFill, xp, yp, xp, h, xc, h);
        _addTriangle(_terrainFill, xc, h, xc, yc, xp, yp);
    }
}

void TerrainProfile::_addFlightProfileSegment(const FlightPathSegment* segment, double distance, double range,
                                              double heightRange, double offset)
{
    const double alt1 = segment->coord1AMSLAlt();
    const double alt2 = segment->coord2AMSLAlt();
    // A leg with an unknown altitude at either end is left out, while its terrain is still drawn
    // by the other method.
    if (std::isnan(alt1) || std::isnan(alt2)) {
        return;
    }
    const double h = _paintHeight;
    const double ppm = _paintPixelsPerMeter;
    Points& lines = segment->terrainCollision() ? _collidingFlightLines : _flightLines;

    if (_reference != AGL) {
        auto mapAltitude = [&](double altitude) { return h - qMax(0.0, (altitude - offset) / range) * h; };
        // Measured against a fixed level the leg is straight, so its two ends are enough.
        _addLine(lines, distance * ppm, mapAltitude(alt1), (distance + segment->totalDistance()) * ppm, mapAltitude(alt2));
        return;
    }

    // Heights above the terrain, not clamped: a leg below the terrain shows below the bottom.
    const QList<QGeoCoordinate>& samples = segment->amslTerrainHeights();
    const double slope = segmentSlope(segment);
    // Measured against the terrain the leg follows each sample: a height of 45 with heightRange 90
    // lies halfway up. A segment with fewer than two samples draws no leg in this mode.
    for (int i = 1; i < samples.count(); ++i) {
        const double sp = sampleDistance(segment, i - 1);
        const double sc = sampleDistance(segment, i);
        const double hp = (alt1 + slope * sp - samples[i - 1].altitude()) / heightRange;
        const double hc = (alt1 + slope * sc - samples[i].altitude()) / heightRange;
        _addLine(lines, (sp + distance) * ppm, h - h * hp, (sc + distance) * ppm, h - h * hc);
    }
}

QSGGeometryNode* TerrainProfile::_createGeometry(QSGNode* parent, unsigned int drawingMode, const QColor& color, float lineWidth)
{
    // Starts with no vertices; _copyGeometry sets the number at each update.
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
    geometry->setDrawingMode(drawingMode);
    geometry->setLineWidth(lineWidth);

    auto* material = new QSGFlatColorMaterial;
    material->setColor(color);

    auto* node = new QSGGeometryNode;
    node->setGeometry(geometry);
    // With the two ownership flags the node deletes its geometry and material, so removing the
    // node tree leaves nothing to free by hand.
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    parent->appendChildNode(node);
    return node;
}

void TerrainProfile::_copyGeometry(QSGGeometryNode* node, const Points& points)
{
    QSGGeometry* geometry = node->geometry();
    // Runs for an empty list too, which removes the vertices of the previous chart from the node.
    geometry->allocate(points.count());
    if (!points.isEmpty()) {
        memcpy(geometry->vertexDataAsPoint2D(), points.constData(), size_t(points.count()) * sizeof(QSGGeometry::Point2D));
    }
    // The renderer uploads the new vertices only when the node is marked as changed.
    node->markDirty(QSGNode::DirtyGeometry);
}

QSGNode* TerrainProfile::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    QSGNode* root = oldNode;
    // Without an old root the whole tree is built and the node members are set anew. In later
    // calls they point into the tree below oldNode, so they must not be used apart from it.
    if (!root) {
        root = new QSGNode;
        _transformNode = new QSGTransformNode;
        root->appendChildNode(_transformNode);
        // Children are painted in the order they are appended, so colliding legs come over the
        // terrain and the other legs.
        _terrainLinesNode = _createGeometry(_transformNode, QSGGeometry::DrawLines, QColor("green"), 2);
        QColor fill("green");
        fill.setAlpha(127);
        _terrainFillNode = _createGeometry(_transformNode, QSGGeometry::DrawTriangles, fill, 2);
        _noTerrainLinesNode = _createGeometry(_transformNode, QSGGeometry::DrawLines, QColor("gray"), 2);
        _flightLinesNode = _createGeometry(_transformNode, QSGGeometry::DrawLines, QColor("orange"), 2);
        _collidingFlightLinesNode = _createGeometry(_transformNode, QSGGeometry::DrawLines, QColor("red"), 2);
        // Hangs under the root and not under the transform node, so pan and zoom do not move this
        // line.
        _extraLineNode = _createGeometry(root, QSGGeometry::DrawLines, QColor(255, 0, 255), 5);
    }

    _transformNode->setMatrix(_getPanZoomTransform());
    _transformNode->markDirty(QSGNode::DirtyMatrix);
    _copyGeometry(_terrainLinesNode, _terrainLines);
    _copyGeometry(_terrainFillNode, _terrainFill);
    _copyGeometry(_noTerrainLinesNode, _noTerrainLines);
    _copyGeometry(_flightLinesNode, _flightLines);
    _copyGeometry(_collidingFlightLinesNode, _collidingFlightLines);
    _copyGeometry(_extraLineNode, _extraLine);
    return root;
}

QMatrix4x4 TerrainProfile::_getPanZoomTransform() const
{
    QMatrix4x4 transform;
    // The calls multiply from the right, so a point is scaled first and shifted after: with zoom 2
    // and pan -100, content at 80 appears at 60.
    transform.translate(_pan.x(), _pan.y());
    transform.scale(_zoom.x(), _zoom.y());
    return transform;
}

QMatrix4x4 TerrainProfile::_getPanZoomTransformInv() const
{
    QMatrix4x4 transform;
    // The reverse order of the forward matrix: the pan is taken off first, then the zoom is
    // divided out, so 60 becomes 80 again.
    transform.scale(1.0f / _zoom.x(), 1.0f / _zoom.y());
    transform.translate(-_pan.x(), -_pan.y());
    return transform;
}

// Moves the pan so that no gap opens between the content and the item's edges, and tells whether
// it had to. At width 800 and zoom 2 the horizontal pan ends up between -800 and 0. It emits
// nothing; that is left to the callers.
bool TerrainProfile::fitToEdge()
{
    const QMatrix4x4 transform = _getPanZoomTransform();
    const QPoint topLeft = transform.map(QPoint(0, 0));
    const QPoint bottomRight = transform.map(QPoint(int(width()), int(height())));
    const QVector2D before = _pan;

    if (topLeft.x() > 0) {
        _pan.setX(0);
    } else if (bottomRight.x() < width()) {
        _pan.setX(float(width() - _zoom.x() * width()));
    }
    if (topLeft.y() > 0) {
        _pan.setY(0);
    } else if (bottomRight.y() < height()) {
        _pan.setY(float(height() - _zoom.y() * height()));
    }
    return _pan != before;
}

void TerrainProfile::addPan(QVector2D delta)
{
    _pan += delta;
    fitToEdge();
    emit panChanged();
    // Only the matrix changes, so no polish is requested and the points are used again.
    update();
}

void TerrainProfile::zoomAt(QPoint point, double delta)
{
    const QVector2D panBefore = _pan;
    const QPoint contentBefore = _getPanZoomTransformInv().map(point);
    // Only the sign of delta matters, and zero zooms in. The factors are close to inverses of each
    // other, so a step in and a step out cancel unless a limit is reached.
    const float factor = delta < 0 ? 0.9f : 1.1111112f;
    _zoom.setX(qBound(kMinZoom, _zoom.x() * factor, kMaxZoom));
    _zoom.setY(qBound(kMinZoom, _zoom.y() * factor, kMaxZoom));
    const QPoint contentAfter = _getPanZoomTransformInv().map(point);
    // The content under the pointer stays where it is.
    _pan.setX(_pan.x() - float(contentBefore.x() - contentAfter.x()) * _zoom.x());
    _pan.setY(_pan.y() - float(contentBefore.y() - contentAfter.y()) * _zoom.y());
    fitToEdge();
    if (_pan != panBefore) {
        emit panChanged();
    }
    emit zoomChanged();
    update();
}

void TerrainProfile::_updateAltitudes()
{
    const double x = _getPanZoomTransformInv().map(_pointerPos).x();
    if (!_missionController) {
        return;
    }

    const double missionDistance = _missionController->missionDistance();
    // Turns the pointer's place in the unzoomed chart into metres: x 200 of a width of 800 in a
    // mission of 4000 m gives 1000. A width of zero gives 0.
    _pointerPosDistance = width() > 0 ? double(float(x / width() * missionDistance)) : 0.0;
    emit pointerPosDistanceChanged();

    // -1000 stands for no value, and it remains when no segment or no pair of samples encloses the
    // pointer.
    _pointerPosTerrainAlt = -1000;
    _pointerPosUavAlt = -1000;
    const double probe = _pointerPosDistance;
    _walkSegments([&](const FlightPathSegment* segment, double distance) {
        if (distance < probe && probe < distance + segment->totalDistance()) {
            _pointerPosUavAlt = segment->coord1AMSLAlt() + segmentSlope(segment) * (probe - distance);
            const QList<QGeoCoordinate>& samples = segment->amslTerrainHeights();
            for (int i = 1; i < samples.count(); ++i) {
                const double sp = sampleDistance(segment, i - 1) + distance;
                const double sc = sampleDistance(segment, i) + distance;
                if (sp < probe && probe <= sc) {
                    // Interpolates between the two samples around the pointer: altitudes 50 and 60
                    // at 900 m and 1000 m give 52.5 at 925 m. Samples at the same distance give
                    // fraction 0 in place of a division by zero.
                    const double fraction = sc > sp ? (probe - sp) / (sc - sp) : 0.0;
                    _pointerPosTerrainAlt = samples[i - 1].altitude() + fraction * (samples[i].altitude() - samples[i - 1].altitude());
                    break;
                }
            }
        }
        // The walk goes on only as long as no segment has supplied a flight altitude.
        return _pointerPosUavAlt == -1000;
    });

    // Both signals are sent after the walk, so a listener to either one sees the two altitudes of
    // the same position.
    emit pointerPosUavAltChanged();
    emit pointerPosTerrainAltChanged();
}
