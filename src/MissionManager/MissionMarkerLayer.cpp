/*
 * Paints the mission's markers and leg arrows that have no visual of their own into one picture
 * laid over the map. A reading walks the items and segments in slices over turns of the event loop
 * and swaps its copies in once it is whole. Changes of the map, the size, the visuals or the
 * copies ask for a polish, which draws the picture not on show, flips the two and leaves the
 * upload to the scene graph. The list of what was drawn also serves the hit test, so a press
 * matches the last picture.
 */
#include "MissionMarkerLayer.h"

#include "FlightPathSegment.h"
#include "MissionController.h"
#include "MissionMapItemsModel.h"
#include "QmlObjectListModel.h"
#include "Utility/LoopPass.h"
#include "VisualMissionItem.h"

#include <QFontMetricsF>
#include <QGeoCoordinate>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QStyleHints>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// The ground's scale for the transform: Web Mercator across the world in this many units,
// so that the numbers it works with are of the order of pixels.
constexpr double kWorldScale = 1 << 24;
// Markers and arrows this far outside the layer (pixels) may still show a part inside it.
constexpr double kMargin = 64;
// The cells of the grid that keeps shown numbers apart (pixels).
constexpr int kCell = 8;

const QColor kBadgeColor(0x37, 0x47, 0x4f);
const QColor kArrowColor(0xf9, 0xa8, 0x25);

// Gives x and y as fractions of the Web Mercator square: longitude -180 is x 0 and +180 is x 1,
// while y runs from 0 in the north over 0.5 at the equator to 1 in the south.
void toMercator(const QGeoCoordinate& coordinate, double& x, double& y)
{
    // The projection runs to infinity at the poles; the bound is the latitude at which the map's
    // square ends, so y stays within 0 to 1.
    const double latitude = qDegreesToRadians(qBound(-85.05112878, coordinate.latitude(), 85.05112878));
    x = (coordinate.longitude() + 180.0) / 360.0;
    y = (1.0 - std::log(std::tan(latitude) + 1.0 / std::cos(latitude)) / M_PI) / 2.0;
}

QGeoCoordinate fromMercator(double x, double y)
{
    // Undoes toMercator: y 0.5 gives sinh(0) and so latitude 0, y 0 gives about 85.05 degrees
    // north.
    return QGeoCoordinate(qRadiansToDegrees(std::atan(std::sinh(M_PI * (1.0 - 2.0 * y)))), x * 360.0 - 180.0);
}

// x, less the whole turns of the world that bring it within half a world of 0.
double wrapped(double x)
{
    return x - std::round(x);
}

// Expects a number of 0 or more, which its callers check first. 0 has one digit; 120 goes to 12
// and then 1, which makes three.
int digitCount(int number)
{
    int count = 1;
    for (; number >= 10; number /= 10) {
        count++;
    }
    return count;
}

// src over dst for one premultiplied pixel.
inline uint over(uint src, uint dst)
{
    // What the source lets through of the pixel below; an opaque source replaces it with no
    // further arithmetic.
    const uint alpha = 255 - qAlpha(src);
    if (alpha == 0) {
        return src;
    }
    // Red and blue are scaled in one multiplication: the mask leaves 8 empty bits above each, so a
    // product of at most 255 * 255 does not run into its neighbour.
    uint t = (dst & 0xff00ff) * alpha;
    // Divides both products by 255 with rounding, without a division: for 255 * 128 = 32640 this
    // is (32640 + 127 + 128) >> 8 = 128.
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    // The same for alpha and green, moved down for the product; the result is left in the high
    // bytes, where these two channels belong, so there is no shift at the end.
    uint u = ((dst >> 8) & 0xff00ff) * alpha;
    u = u + ((u >> 8) & 0xff00ff) + 0x800080;
    u &= 0xff00ff00;
    // The sum cannot carry from one channel to the next: a premultiplied source channel is at most
    // the source's alpha, and the scaled one below is at most 255 less that alpha.
    return src + (u | t);
}

} // namespace

MissionMarkerLayer::MissionMarkerLayer(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode() for the item.
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::LeftButton);
    _refreshTimer.setSingleShot(true);
    // An interval of 0 fires when the event loop next comes round, so changes made in one turn
    // share a reading.
    _refreshTimer.setInterval(0);
    connect(&_refreshTimer, &QTimer::timeout, this, &MissionMarkerLayer::_refresh);
}

MissionMarkerLayer::~MissionMarkerLayer() = default;

// The map is known only as an item, so its signals are looked up by name at run time and its
// properties are read by name in _groundToLayer().
void MissionMarkerLayer::setMap(QQuickItem* map)
{
    if (map == _map) {
        return;
    }
    for (const QMetaObject::Connection& connection : qAsConst(_mapConnections)) {
        disconnect(connection);
    }
    _mapConnections.clear();
    _map = map;
    if (_map) {
        // Every change of what the map shows where: its camera, its size, its readiness.
        const QMetaObject* meta = _map->metaObject();
        // Looked up through the meta-object, so _scheduleFrame() must stay a slot or invokable
        // without arguments; renaming it breaks the connections with no error from the compiler.
        const QMetaMethod frame = metaObject()->method(metaObject()->indexOfMethod("_scheduleFrame()"));
        for (const char* signal : { "centerChanged(QGeoCoordinate)", "zoomLevelChanged(qreal)", "bearingChanged(qreal)",
                                    "tiltChanged(qreal)", "fieldOfViewChanged(qreal)", "mapReadyChanged(bool)",
                                    "visibleAreaChanged()", "widthChanged()", "heightChanged()" }) {
            // A signal the map's type does not have gives -1 and is passed over.
            const int index = meta->indexOfSignal(QMetaObject::normalizedSignature(signal).constData());
            if (index >= 0) {
                _mapConnections << connect(_map, meta->method(index), this, frame);
            }
        }
    }
    emit mapChanged();
    _scheduleFrame();
}

// The connections of the list before go first, so that it no longer starts readings for this
// layer.
void MissionMarkerLayer::setItems(QmlObjectListModel* items)
{
    if (items == _items) {
        return;
    }
    for (const QMetaObject::Connection& connection : qAsConst(_itemsConnections)) {
        disconnect(connection);
    }
    _itemsConnections.clear();
    _items = items;
    if (_items) {
        const auto refresh = [this]() { _scheduleRefresh(); };
        _itemsConnections << connect(_items, &QAbstractItemModel::rowsInserted, this, refresh)
                          << connect(_items, &QAbstractItemModel::rowsRemoved, this, refresh)
                          << connect(_items, &QAbstractItemModel::rowsMoved, this, refresh)
                          << connect(_items, &QAbstractItemModel::modelReset, this, refresh)
                          << connect(_items, &QAbstractItemModel::layoutChanged, this, refresh)
                          << connect(_items, &QObject::destroyed, this, refresh);
    }
    emit itemsChanged();
    // Not merely scheduled: a reading under way has its place in the old list, and going on from
    // there would mix two lists.
    _restartRefresh();
}

// The visuals' model decides which markers are left out here: an item with a row in it already has
// a visual.
void MissionMarkerLayer::setVisuals(MissionMapItemsModel* visuals)
{
    if (visuals == _visuals) {
        return;
    }
    for (const QMetaObject::Connection& connection : qAsConst(_visualsConnections)) {
        disconnect(connection);
    }
    _visualsConnections.clear();
    _visuals = visuals;
    if (_visuals) {
        // The rows are taken over at once and not in a later turn, so the next picture neither
        // doubles a marker that has just got its visual nor misses one that has just lost it.
        // Moved rows are not listened for, since only membership counts.
        const auto rows = [this]() {
            _refreshVisualRows();
            _scheduleFrame();
        };
        _visualsConnections << connect(_visuals, &QAbstractItemModel::rowsInserted, this, rows)
                            << connect(_visuals, &QAbstractItemModel::rowsRemoved, this, rows)
                            << connect(_visuals, &QAbstractItemModel::modelReset, this, rows)
                            << connect(_visuals, &QAbstractItemModel::layoutChanged, this, rows)
                            << connect(_visuals, &QObject::destroyed, this, rows);
    }
    emit visualsChanged();
    _refreshVisualRows();
    _scheduleFrame();
}

void MissionMarkerLayer::setArrows(QmlObjectListModel* arrows)
{
    if (arrows == _arrows) {
        return;
    }
    for (const QMetaObject::Connection& connection : qAsConst(_arrowsConnections)) {
        disconnect(connection);
    }
    _arrowsConnections.clear();
    _arrows = arrows;
    if (_arrows) {
        const auto refresh = [this]() { _scheduleRefresh(); };
        _arrowsConnections << connect(_arrows, &QAbstractItemModel::rowsInserted, this, refresh)
                           << connect(_arrows, &QAbstractItemModel::rowsRemoved, this, refresh)
                           << connect(_arrows, &QAbstractItemModel::rowsMoved, this, refresh)
                           << connect(_arrows, &QAbstractItemModel::modelReset, this, refresh)
                           << connect(_arrows, &QAbstractItemModel::layoutChanged, this, refresh)
                           << connect(_arrows, &QObject::destroyed, this, refresh);
    }
    emit arrowsChanged();
    // Starts the items' walk over as well: both lists are read in one pass and swapped in
    // together.
    _restartRefresh();
}

void MissionMarkerLayer::setMissionController(MissionController* controller)
{
    if (controller == _controller) {
        return;
    }
    // Does nothing while no controller has been connected yet, the connection being empty then.
    disconnect(_controllerConnection);
    _controller = controller;
    if (_controller) {
        // Told whenever an item of the plan moves (the legs follow it too): the places
        // are read again in the turn after.
        _controllerConnection = connect(_controller, &MissionController::_recalcFlightPathSegmentsSignal, this,
                                        &MissionMarkerLayer::_scheduleRefresh);
    }
    emit missionControllerChanged();
    _scheduleRefresh();
}

// Asks for no new picture, as only mousePressEvent() looks at it; a press already taken still ends
// in its click.
void MissionMarkerLayer::setClickThrough(bool clickThrough)
{
    if (clickThrough != _clickThrough) {
        _clickThrough = clickThrough;
        emit clickThroughChanged();
    }
}

void MissionMarkerLayer::_scheduleRefresh()
{
    // One reading for all the changes of a turn; one under way reads again once done.
    if (_walking) {
        // The walk goes on instead of starting over, since a steady run of changes could otherwise
        // keep a long list from ever being read to its end.
        _walkAgain = true;
    }
    if (!_refreshTimer.isActive()) {
        _refreshTimer.start();
    }
}

// Drops the place of a walk under way, so that _refresh() begins at the first item and reads a
// first slice within this call. The markers read before stay in use until the new walk is whole.
void MissionMarkerLayer::_restartRefresh()
{
    _walking = false;
    _walkAgain = false;
    _refresh();
}

// One slice of the reading, resumable: the two indexes and the _walk lists carry its state from
// call to call, and _walking tells a fresh start from a continuation.
void MissionMarkerLayer::_refresh()
{
    // Also called directly by _restartRefresh(); a tick still pending from before would run a
    // slice too many.
    _refreshTimer.stop();
    if (!_walking) {
        _walking = true;
        _walkAgain = false;
        _walkItem = 0;
        _walkArrow = 0;
        _walkMarkers.clear();
        _walkArrows.clear();
    }
    // Each item is asked for anew at its place in the list: a list changed meanwhile is
    // read again once this reading is done.
    SliceClock clock;
    int read = 0;
    // Counts items and segments together and looks at the clock only at every kWalkStep-th one, so
    // that reading the time does not add to the cost of each.
    const auto shareOver = [&]() { return ++read % kWalkStep == 0 && clock.over(kWalkMsecs); };
    for (; _items && _walkItem < _items->count(); _walkItem++) {
        // Asked before the item is read and before the index moves on, so the next slice begins
        // with this same item and none is skipped.
        if (shareOver()) {
            _refreshTimer.start();
            return;
        }
        auto* item = qobject_cast<VisualMissionItem*>(_items->get(_walkItem));
        // The plan's start, its take-off and its patterns have visuals of their own shapes.
        if (!item || !item->isSimpleItem() || item->isTakeoffItem() || item->isMissionSettingsItem()
            || !(item->specifiesCoordinate() || item->isStandaloneCoordinate())) {
            continue;
        }
        const QGeoCoordinate coordinate = item->coordinate();
        if (!coordinate.isValid()) {
            continue;
        }
        // Copies all that drawing needs, so _draw() need not ask the item again; the pointer
        // serves there as the key to look up in _visualRows.
        Marker marker;
        marker.item = item;
        toMercator(coordinate, marker.mx, marker.my);
        // The number that clicked() reports. The number on the badge is a separate one, which may
        // differ.
        marker.sequenceNumber = item->sequenceNumber();
        marker.name = item->abbreviation();
        // The planned home and a point of interest have no number of the plan's: their
        // short name stands in the badge, as the visuals have it.
        const bool unnumbered = item->homePosition()
                                || (!marker.name.isEmpty() && item->commandName() == QLatin1String("Point of Interest"));
        // -1 marks a badge that shows the name; _draw() tells the two kinds apart by the sign.
        marker.number = unnumbered ? -1 : item->displayedSequenceNumber();
        _walkMarkers.append(marker);
    }

    // Reached once the items are through. When a later slice resumes here, the loop above ends at
    // once unless the list has grown in the meantime.
    for (; _arrows && _walkArrow < _arrows->count(); _walkArrow++) {
        if (shareOver()) {
            _refreshTimer.start();
            return;
        }
        auto* segment = qobject_cast<FlightPathSegment*>(_arrows->get(_walkArrow));
        if (!segment) {
            continue;
        }
        const QGeoCoordinate from = segment->coordinate1();
        const QGeoCoordinate to = segment->coordinate2();
        if (!from.isValid() || !to.isValid()) {
            continue;
        }
        // An example across the date line: from longitude 170 (x 0.972) to -170 (x 0.028) the
        // difference of -0.944 wraps to 0.056. The end becomes 1.028 and the middle 1.0, which is
        // longitude 180 and not 0. Values beyond 1 are fine, as _draw() wraps them about the map's
        // centre.
        Arrow arrow;
        toMercator(from, arrow.fromX, arrow.fromY);
        toMercator(to, arrow.toX, arrow.toY);
        // The leg as the map draws it, the shorter way round the world.
        arrow.toX = arrow.fromX + wrapped(arrow.toX - arrow.fromX);
        // A leg without length has no direction for an arrow to point in.
        if (arrow.toX == arrow.fromX && arrow.toY == arrow.fromY) {
            continue;
        }
        arrow.mx = (arrow.fromX + arrow.toX) / 2;
        arrow.my = (arrow.fromY + arrow.toY) / 2;
        _walkArrows.append(arrow);
    }

    // Only a whole reading is swapped in; until then pictures are drawn from the one before, so no
    // half-read plan is shown.
    _walking = false;
    _markers.swap(_walkMarkers);
    _arrowLegs.swap(_walkArrows);
    _walkMarkers.clear();
    _walkArrows.clear();
    _scheduleFrame();
    // Something changed during the walk, perhaps at a place already passed: read it all once more
    // in a later turn.
    if (_walkAgain) {
        _walkAgain = false;
        _refreshTimer.start();
    }
}

// Builds the set anew from the model's rows. Without a model it is left empty, and then no marker
// is held back from the picture.
void MissionMarkerLayer::_refreshVisualRows()
{
    _visualRows.clear();
    if (!_visuals) {
        return;
    }
    const int rows = _visuals->rowCount();
    _visualRows.reserve(rows);
    for (int row = 0; row < rows; row++) {
        _visualRows.insert(_visuals->data(_visuals->index(row), MissionMapItemsModel::ObjectRole).value<QObject*>());
    }
}

void MissionMarkerLayer::_scheduleFrame()
{
    // Qt gathers repeated requests into one updatePolish() before the next frame, so many camera
    // signals cost one drawing.
    polish();
}

void MissionMarkerLayer::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        _scheduleFrame();
    }
}

// Asks the map where four points lie and solves for the perspective transform that takes the
// ground there. A flat ground under a camera, tilted or turned, follows such a transform, so each
// marker then costs a few multiplications instead of a call into the map. False means that nothing
// can be placed now: no ready map, no valid centre or no usable corners.
bool MissionMarkerLayer::_groundToLayer(QTransform& transform, double& centerX, double& centerY) const
{
    if (!_map || !_map->property("mapReady").toBool()) {
        return false;
    }
    const QGeoCoordinate center = _map->property("center").value<QGeoCoordinate>();
    if (!center.isValid()) {
        return false;
    }
    toMercator(center, centerX, centerY);
    // Four points about the centre, a couple of hundred pixels away at the map's zoom.
    const double zoom = _map->property("zoomLevel").toDouble();
    // The world is 256 * 2^zoom pixels wide, so this is 200 pixels as a share of it: at zoom 10,
    // 200 / 262144 or about 0.00076.
    const double reach = 200.0 / (256.0 * std::pow(2.0, zoom));
    QPolygonF ground;
    QPolygonF shown;
    for (const QPointF& corner : { QPointF(-1, -1), QPointF(1, -1), QPointF(1, 1), QPointF(-1, 1) }) {
        const double x = centerX + corner.x() * reach;
        // The Mercator square ends at 0 and 1; near a pole the corners are held at its edge.
        const double y = qBound(0.0, centerY + corner.y() * reach, 1.0);
        QPointF point;
        // The false turns off clipping to the viewport, as corners outside the visible map are
        // needed too. A corner that has no finite place on the screen ends the attempt.
        if (!QMetaObject::invokeMethod(_map, "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                       Q_ARG(QGeoCoordinate, fromMercator(x, y)), Q_ARG(bool, false))
            || !std::isfinite(point.x()) || !std::isfinite(point.y())) {
            return false;
        }
        // Taken from the centre and scaled up, as fractions of the world this small would cost the
        // solver precision. At zoom 16 one unit is one pixel, since 256 * 2^16 is the world's
        // scale.
        ground << QPointF((x - centerX) * kWorldScale, (y - centerY) * kWorldScale);
        shown << mapFromItem(_map, point);
    }
    // Fails where the corners span no proper quadrilateral.
    return QTransform::quadToQuad(ground, shown, transform);
}

// Draws into the picture not on show, so the one handed to the scene graph is not painted over,
// and then makes it the shown one.
void MissionMarkerLayer::updatePolish()
{
    QQuickWindow* win = window();
    const double ratio = win ? win->effectiveDevicePixelRatio() : 1.0;
    // In device pixels, rounded up, so that a pixel of the picture falls on a pixel of the screen.
    const QSize size(qCeil(width() * ratio), qCeil(height() * ratio));
    QImage& picture = _pictures[1 - _shown];
    // The image is kept from frame to frame and made anew only when the size changes.
    if (picture.size() != size) {
        picture = size.isEmpty() ? QImage() : QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    if (!picture.isNull()) {
        picture.setDevicePixelRatio(ratio);
    }
    _draw(picture, ratio);
    // Flipped even when nothing was drawn: _hasContent is false then, and updatePaintNode() takes
    // the old picture away.
    _shown = 1 - _shown;
    _pictureReady = true;
    update();
    emit drawn();
}

void MissionMarkerLayer::_draw(QImage& picture, double ratio)
{
    // Cleared before the early return, so that a picture given up leaves no markers to click and
    // no content to show.
    _drawnMarkers.clear();
    _drawnArrows.clear();
    _hasContent = false;
    // Nothing to draw (a plan whose visuals show all its items): no picture.
    const bool markersToDraw = std::any_of(_markers.cbegin(), _markers.cend(),
                                           [this](const Marker& marker) { return !_visualRows.contains(marker.item); });
    QTransform transform;
    double centerX = 0;
    double centerY = 0;
    if (picture.isNull() || (!markersToDraw && _arrowLegs.isEmpty()) || !_groundToLayer(transform, centerX, centerY)) {
        return;
    }
    picture.fill(Qt::transparent);
    // Sprites are made in device pixels; a window that moves to a screen of another ratio needs
    // new ones.
    if (_spritesRatio != ratio) {
        _makeSprites(ratio);
    }
    const double w = width();
    const double h = height();
    // Where the map shows a point of the ground; false behind the camera of a tilted map.
    const auto project = [&](double mx, double my, double& x, double& y) {
        // Picks the copy of the world nearest the map's centre, so a marker just across the date
        // line lands beside it and not a world away.
        const double gx = wrapped(mx - centerX) * kWorldScale;
        const double gy = (my - centerY) * kWorldScale;
        // The perspective divisor, which shrinks toward the horizon; dividing by one near or below
        // zero would throw points far off or mirror them into view.
        const double q = transform.m13() * gx + transform.m23() * gy + transform.m33();
        if (q <= 1e-12) {
            return false;
        }
        x = (transform.m11() * gx + transform.m21() * gy + transform.m31()) / q;
        y = (transform.m12() * gx + transform.m22() * gy + transform.m32()) / q;
        return true;
    };
    const auto inView = [w, h](double x, double y) {
        return x > -kMargin && x < w + kMargin && y > -kMargin && y < h + kMargin;
    };
    // From here the pixels are written directly, with no painter on the picture.
    uint* bits = reinterpret_cast<uint*>(picture.bits());
    const int stride = picture.bytesPerLine() / 4;
    const int pw = picture.width();
    const int ph = picture.height();
    // Lays a sprite with its origin at a point given in the item's units. The bounds cut it to the
    // picture: with left at -5 its first 5 columns are skipped, and a sprite wholly outside leaves
    // the loops empty.
    const auto blit = [&](const Sprite& sprite, double x, double y) {
        const int left = qRound(x * ratio) - sprite.originX;
        const int top = qRound(y * ratio) - sprite.originY;
        const int sw = sprite.image.width();
        const int sh = sprite.image.height();
        const int x0 = std::max(0, -left);
        const int x1 = std::min(sw, pw - left);
        for (int row = std::max(0, -top); row < std::min(sh, ph - top); row++) {
            const uint* src = reinterpret_cast<const uint*>(sprite.image.constScanLine(row));
            uint* dst = bits + (top + row) * stride + left;
            for (int col = x0; col < x1; col++) {
                const uint s = src[col];
                if (qAlpha(s) != 0) {
                    dst[col] = over(s, dst[col]);
                }
            }
        }
    };

    // The arrows first: the markers lie over them.
    for (const Arrow& arrow : qAsConst(_arrowLegs)) {
        double x, y, fx, fy, tx, ty;
        // The middle must be in view, while the ends need only lie before the camera, as they give
        // just the direction. Ends that fall on one point give none.
        if (!project(arrow.mx, arrow.my, x, y) || !inView(x, y) || !project(arrow.fromX, arrow.fromY, fx, fy)
            || !project(arrow.toX, arrow.toY, tx, ty) || (fx == tx && fy == ty)) {
            continue;
        }
        // Degrees clockwise from up, with y growing downward on the screen: a leg straight to the
        // right gives atan2(d, 0) = 90.
        double angle = qRadiansToDegrees(std::atan2(tx - fx, fy - ty));
        if (angle < 0) {
            angle += 360;
        }
        // An angle just under 360 can round up to kArrowTurns, which the remainder brings back to
        // sprite 0.
        const int turn = qRound(angle / (360.0 / kArrowTurns)) % kArrowTurns;
        blit(_arrowSprites.at(turn), x, y);
        _drawnArrows.append({ float(x), float(y), float(turn * (360.0 / kArrowTurns)) });
    }

    // The markers in view, each numbered where its badge keeps clear of the numbers shown
    // before it (in the plan's order), else a disc.
    const int gridWidth = qCeil((w + 2 * kMargin) / kCell) + 1;
    // The grid takes in the margin on both sides: a height of 100 gives (100 + 128) / 8 = 28.5, so
    // 29 cells and one spare.
    const int gridHeight = qCeil((h + 2 * kMargin) / kCell) + 1;
    QVector<quint8> taken(gridWidth * gridHeight, 0);
    QVector<DrawnMarker> discs;
    QVector<DrawnMarker> badges;
    const double halfBadge = kBadgeHeight / 2.0;
    for (int i = 0; i < _markers.count(); i++) {
        const Marker& marker = _markers.at(i);
        if (_visualRows.contains(marker.item)) {
            continue;
        }
        double x, y;
        if (!project(marker.mx, marker.my, x, y) || !inView(x, y)) {
            continue;
        }
        DrawnMarker drawn;
        // The index holds for this drawing only, as a later reading swaps _markers. The sequence
        // number is copied beside it for clicks that come afterwards.
        drawn.marker = i;
        drawn.sequenceNumber = marker.sequenceNumber;
        drawn.number = marker.number;
        drawn.x = float(x);
        drawn.y = float(y);
        // In device pixels, as the sprites are, hence the division by the ratio below.
        const int textWidth = marker.number >= 0 ? digitCount(marker.number) * _digitWidth
                                                 : _textSprite(marker.name, false).image.width();
        // Never narrower than it is high, so a single digit gets a round badge. At ratio 2, three
        // digits of 14 device pixels give 42 / 2 + 10 = 31.
        const double badgeWidth = std::max(double(kBadgeHeight), std::ceil(textWidth / ratio) + 10);
        // A caption beside a numbered badge claims cells as well, its gap of 4 included, so that
        // no later badge covers it.
        const double captionWidth = marker.number >= 0 && !marker.name.isEmpty()
                                        ? _textSprite(marker.name, true).image.width() / ratio + 4 : 0;
        // The margin is added so that places left of the layer count from 0: x 50 with a badge of
        // 20 and no caption covers cells 13 (104 / 8) to 15 (124 / 8).
        const int cellLeft = int(std::floor((x - badgeWidth / 2 + kMargin) / kCell));
        const int cellRight = int(std::floor((x + badgeWidth / 2 + captionWidth + kMargin) / kCell));
        const int cellTop = int(std::floor((y - halfBadge + kMargin) / kCell));
        const int cellBottom = int(std::floor((y + halfBadge + kMargin) / kCell));
        bool clear = true;
        for (int cy = std::max(0, cellTop); clear && cy <= std::min(gridHeight - 1, cellBottom); cy++) {
            for (int cx = std::max(0, cellLeft); clear && cx <= std::min(gridWidth - 1, cellRight); cx++) {
                clear = taken.at(cy * gridWidth + cx) == 0;
            }
        }
        if (clear) {
            // Only numbered markers claim cells. The earlier one in the plan therefore keeps its
            // number, and a disc does not stop a later marker from getting one.
            for (int cy = std::max(0, cellTop); cy <= std::min(gridHeight - 1, cellBottom); cy++) {
                for (int cx = std::max(0, cellLeft); cx <= std::min(gridWidth - 1, cellRight); cx++) {
                    taken[cy * gridWidth + cx] = 1;
                }
            }
            drawn.numbered = true;
            drawn.halfWidth = float(badgeWidth / 2);
            drawn.halfHeight = float(halfBadge);
            badges.append(drawn);
        } else {
            // Half the disc and one pixel more, which makes the small disc a little easier to hit.
            drawn.halfWidth = drawn.halfHeight = kDiscSize / 2.0f + 1;
            discs.append(drawn);
        }
    }
    // All discs go below all badges, so that no number is covered by a disc.
    for (const DrawnMarker& drawn : qAsConst(discs)) {
        blit(_disc, drawn.x, drawn.y);
    }
    for (const DrawnMarker& drawn : qAsConst(badges)) {
        const Marker& marker = _markers.at(drawn.marker);
        const int badgeWidth = qRound(drawn.halfWidth * 2);
        blit(_badgeSprite(badgeWidth), drawn.x, drawn.y);
        if (marker.number >= 0) {
            const int count = digitCount(marker.number);
            const double left = drawn.x - count * _digitWidth / ratio / 2;
            int rest = marker.number;
            // From the last digit back: 120 draws 0 at the third place, then 2, then 1. Every
            // digit has the same width, so a place is a plain multiple.
            for (int k = count - 1; k >= 0; k--, rest /= 10) {
                blit(_digits.at(rest % 10), left + k * _digitWidth / ratio, drawn.y);
            }
            if (!marker.name.isEmpty()) {
                blit(_textSprite(marker.name, true), drawn.x + badgeWidth / 2.0 + 4, drawn.y);
            }
        } else {
            const Sprite& label = _textSprite(marker.name, false);
            blit(label, drawn.x - label.image.width() / ratio / 2, drawn.y);
        }
    }
    // The same order as they were painted in, which _markerAt() relies on to find the topmost.
    _drawnMarkers = discs;
    _drawnMarkers += badges;
    _hasContent = !_drawnMarkers.isEmpty() || !_drawnArrows.isEmpty();
}

// Makes the disc, the arrows and the digits at once. Badges and texts depend on the plan and are
// made when first drawn; their caches are emptied here because their keys do not hold the ratio.
void MissionMarkerLayer::_makeSprites(double ratio)
{
    _spritesRatio = ratio;
    _badges.clear();
    _labels.clear();
    _captions.clear();

    const auto canvas = [ratio](double logicalWidth, double logicalHeight) {
        QImage image(qCeil(logicalWidth * ratio), qCeil(logicalHeight * ratio), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };

    // The crowded marker's disc.
    _disc.image = canvas(kDiscSize, kDiscSize);
    {
        QPainter painter(&_disc.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(kBadgeColor);
        // Set in by half the pen's width, so the white rim is not cut off at the sprite's edge.
        painter.drawEllipse(QRectF(0.75, 0.75, kDiscSize - 1.5, kDiscSize - 1.5));
    }
    _disc.originX = _disc.image.width() / 2;
    _disc.originY = _disc.image.height() / 2;

    // The arrowhead of the visuals (a 16-pixel head, its tip up), turned.
    const double arrowBox = kArrowSize + 6;
    QPolygonF head;
    // Points about the sprite's middle: the tip at 7 above, and the notch between the two tails at
    // 2.4 below.
    head << QPointF(0, -7) << QPointF(6, 6) << QPointF(0, 2.4) << QPointF(-6, 6);
    _arrowSprites.clear();
    for (int turn = 0; turn < kArrowTurns; turn++) {
        Sprite sprite;
        sprite.image = canvas(arrowBox, arrowBox);
        QPainter painter(&sprite.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(arrowBox / 2, arrowBox / 2);
        // The painter turns clockwise, as the angles in _draw() are counted, so the index there
        // picks the matching sprite.
        painter.rotate(turn * 360.0 / kArrowTurns);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(kArrowColor);
        painter.drawPolygon(head);
        sprite.originX = sprite.image.width() / 2;
        sprite.originY = sprite.image.height() / 2;
        _arrowSprites.append(sprite);
    }

    // The digits of the badges' numbers, as the visuals' labels write them.
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setBold(true);
    const QFontMetricsF metrics(font);
    // One width for all ten digits, that of the 0, rounded up to whole device pixels so that the
    // digits of a number stay on the pixel grid.
    _digitWidth = qCeil(metrics.horizontalAdvance(QLatin1Char('0')) * ratio);
    _digits.clear();
    for (int digit = 0; digit < 10; digit++) {
        Sprite sprite;
        sprite.image = canvas(_digitWidth / ratio + 1, metrics.height());
        QPainter painter(&sprite.image);
        painter.scale(ratio, ratio);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(0, metrics.ascent()), QString::number(digit));
        // Placed by the left edge and the middle of the height, unlike the disc and the arrows,
        // which are placed by their centres.
        sprite.originX = 0;
        sprite.originY = sprite.image.height() / 2;
        _digits.append(sprite);
    }
}

// Badges of equal width share one sprite, made at first use. The reference points into the cache,
// so it must not be kept past _makeSprites(), which empties it.
const MissionMarkerLayer::Sprite& MissionMarkerLayer::_badgeSprite(int width)
{
    auto found = _badges.find(width);
    if (found != _badges.end()) {
        return found.value();
    }
    const double ratio = _spritesRatio;
    Sprite sprite;
    sprite.image = QImage(qCeil(width * ratio), qCeil(kBadgeHeight * ratio), QImage::Format_ARGB32_Premultiplied);
    sprite.image.fill(Qt::transparent);
    {
        QPainter painter(&sprite.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(kBadgeColor);
        // The inset of 1 is half the pen's width, and a radius of half the height rounds the ends
        // into half circles.
        painter.drawRoundedRect(QRectF(1, 1, width - 2, kBadgeHeight - 2), kBadgeHeight / 2.0 - 1, kBadgeHeight / 2.0 - 1);
    }
    sprite.originX = sprite.image.width() / 2;
    sprite.originY = sprite.image.height() / 2;
    return _badges.insert(width, sprite).value();
}

const MissionMarkerLayer::Sprite& MissionMarkerLayer::_textSprite(const QString& text, bool outlined)
{
    // The same text may be wanted in both forms, so each has its own cache.
    QHash<QString, Sprite>& cache = outlined ? _captions : _labels;
    auto found = cache.find(text);
    if (found != cache.end()) {
        return found.value();
    }
    const double ratio = _spritesRatio;
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    font.setBold(true);
    const QFontMetricsF metrics(font);
    // The pen of width 2 reaches 1 pixel beyond the letters; the margin keeps that outline inside
    // the image.
    const double margin = outlined ? 1.5 : 0;
    Sprite sprite;
    sprite.image = QImage(qCeil((metrics.horizontalAdvance(text) + 2 * margin) * ratio),
                          qCeil((metrics.height() + 2 * margin) * ratio), QImage::Format_ARGB32_Premultiplied);
    sprite.image.fill(Qt::transparent);
    {
        QPainter painter(&sprite.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        if (outlined) {
            // White letters outlined in black, as the visuals' captions.
            QPainterPath path;
            path.addText(QPointF(margin, margin + metrics.ascent()), font, text);
            painter.setPen(QPen(Qt::black, 2));
            painter.setBrush(Qt::NoBrush);
            // The outline goes first: the white filling then covers its inner half, and the
            // letters keep their full weight.
            painter.drawPath(path);
            painter.fillPath(path, Qt::white);
        } else {
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QPointF(0, metrics.ascent()), text);
        }
    }
    sprite.originX = 0;
    sprite.originY = sprite.image.height() / 2;
    return cache.insert(text, sprite).value();
}

// Qt calls this with the GUI thread held when it renders on another, so the pictures and flags can
// be read here without a lock.
QSGNode* MissionMarkerLayer::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    if (!_hasContent || !window()) {
        // Returning null takes the picture off the screen, and the node given back by the scene
        // graph has to be deleted here.
        delete node;
        return nullptr;
    }
    auto* imageNode = static_cast<QSGImageNode*>(node);
    if (!imageNode) {
        imageNode = window()->createImageNode();
        // The node deletes its texture when it gets the next one or goes itself, so textures do
        // not pile up over the frames.
        imageNode->setOwnsTexture(true);
        // The picture is made at the screen's own resolution, so smoothing would only blur it.
        imageNode->setFiltering(QSGTexture::Nearest);
        // A new node has no texture yet, even when the last picture was uploaded to the node
        // before it.
        _pictureReady = true;
    }
    if (_pictureReady) {
        _pictureReady = false;
        imageNode->setTexture(window()->createTextureFromImage(_pictures[_shown]));
    }
    imageNode->setRect(boundingRect());
    return imageNode;
}

// Gives an index into _drawnMarkers, or -1. The area is the badge's or the disc's rectangle; a
// caption beside it does not count.
int MissionMarkerLayer::_markerAt(const QPointF& point) const
{
    // The last drawn lies on top.
    for (int i = _drawnMarkers.count() - 1; i >= 0; i--) {
        const DrawnMarker& drawn = _drawnMarkers.at(i);
        if (std::abs(point.x() - drawn.x) <= drawn.halfWidth && std::abs(point.y() - drawn.y) <= drawn.halfHeight) {
            return i;
        }
    }
    return -1;
}

void MissionMarkerLayer::mousePressEvent(QMouseEvent* event)
{
    const int at = _clickThrough ? -1 : _markerAt(event->localPos());
    if (at < 0) {
        _pressed = -1;
        // Not a marker's: for what lies under the layer.
        event->ignore();
        return;
    }
    // The sequence number and not the index: a picture drawn between press and release fills
    // _drawnMarkers anew.
    _pressed = _drawnMarkers.at(at).sequenceNumber;
    _pressedAt = event->localPos();
    _pressMoved = false;
    event->accept();
}

void MissionMarkerLayer::mouseMoveEvent(QMouseEvent* event)
{
    // Stays set once the drag distance is passed, so moving back to the marker does not make it a
    // click again.
    if (_pressed >= 0 && (event->localPos() - _pressedAt).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
        _pressMoved = true;
    }
}

void MissionMarkerLayer::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before the signal, so receivers of clicked() find no press still open.
    const int pressed = _pressed;
    _pressed = -1;
    if (pressed >= 0 && !_pressMoved) {
        event->accept();
        emit clicked(pressed);
    }
}

void MissionMarkerLayer::mouseUngrabEvent()
{
    // Something else has taken the mouse, so no release will come to close this press.
    _pressed = -1;
}

// The markers of the last picture for QML, places in the item's units; a number of -1 stands for a
// badge with a name.
QVariantList MissionMarkerLayer::drawnMarkers() const
{
    QVariantList list;
    list.reserve(_drawnMarkers.count());
    for (const DrawnMarker& drawn : _drawnMarkers) {
        list.append(QVariantMap { { QStringLiteral("sequenceNumber"), drawn.sequenceNumber },
                                  { QStringLiteral("number"), drawn.number },
                                  { QStringLiteral("x"), drawn.x },
                                  { QStringLiteral("y"), drawn.y },
                                  { QStringLiteral("numbered"), drawn.numbered } });
    }
    return list;
}

// The angle is that of the sprite drawn, rounded to a step of 360 / kArrowTurns, and not the leg's
// exact one.
QVariantList MissionMarkerLayer::drawnArrows() const
{
    QVariantList list;
    list.reserve(_drawnArrows.count());
    for (const DrawnArrow& drawn : _drawnArrows) {
        list.append(QVariantMap { { QStringLiteral("x"), drawn.x }, { QStringLiteral("y"), drawn.y },
                                  { QStringLiteral("angle"), drawn.angle } });
    }
    return list;
}
