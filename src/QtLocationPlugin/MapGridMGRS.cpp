/*
 * Computes the lines and labels of the MGRS grid around the visible map area and sends them out as
 * JSON. geometryChanged drives each run and answers every call with one updateValues, which
 * MapGrid waits for before it sends the next request. Level 1, the zone grid, is built once for
 * the whole world and then filtered. Above _level2Zoom, _findZoneBoundaries walks from the square
 * at the centre of the view to its neighbours, and each square reached adds its borders and its
 * finer level 3 lines. The squares are cached between runs, while the path and label lists are
 * refilled each time.
 */
#include "MapGridMGRS.h"

#include "Math/OrvGeo.h"

#include <QtCore/QJsonObject>
#include <QtCore/QThread>

namespace {

// Each level has a pair of line colours: Color1 goes with the wider stroke and Color2 with the
// narrower one, in widths 5 and 3, 4 and 2, 3 and 1.
const QString kLevel1Color1 = QStringLiteral("#55660000");
const QString kLevel1Color2 = QStringLiteral("#AAFF9999");
const QString kLevel2Color1 = QStringLiteral("#55006600");
const QString kLevel2Color2 = QStringLiteral("#AAb3FFb3");
const QString kLevel3Color1 = QStringLiteral("#44000000");
const QString kLevel3Color2 = QStringLiteral("#77FFFFFF");
const QString kLevel1LabelForeground = QStringLiteral("#CCFF9999");
const QString kLevel1LabelBackground = QStringLiteral("#88660000");
const QString kLevel2LabelForeground = QStringLiteral("#CCb3FFb3");
const QString kLevel2LabelBackground = QStringLiteral("#88006600");
const QString kLevel3LabelForeground = QStringLiteral("#CCFFFFFF");
const QString kLevel3LabelBackground = QStringLiteral("#88000000");

bool convert(const QString& text, QGeoCoordinate& coordinate)
{
    return convertMGRSToGeo(text, coordinate);
}

// Pads to the five digits of a one-metre MGRS easting or northing: 500 becomes "00500".
QString five(int value)
{
    return QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0'));
}

QGeoPath segment(double lat1, double lon1, double lat2, double lon2)
{
    return QGeoPath({ QGeoCoordinate(lat1, lon1), QGeoCoordinate(lat2, lon2) });
}

} // namespace

// ---- one 100 km square

MGRSZone::MGRSZone(const QString& zoneName)
    : name(zoneName)
{
    // The suffix is five digits of easting and five of northing, in metres within the square.
    // 99999 stands for the far edge, since 100000 does not fit into five digits.
    _convert(QStringLiteral("0000000000"), southWest);
    _convert(QStringLiteral("0000099999"), northWest);
    _convert(QStringLiteral("9999900000"), southEast);
    _convert(QStringLiteral("9999999999"), northEast);

    // Characters 3 and 4 are the square's letters, after the two-digit zone number and the band
    // letter.
    const QString letters = name.mid(3, 2);
    struct Corner
    {
        QGeoCoordinate* corner;
        bool west;
        int start;
        int direction;
        const char* format;
    };
    const Corner corners[] = {
        { &northEast, false, 100000, -1, "%1 99999" },
        { &northWest, true, 0, 1, "%1 99999" },
        { &southEast, false, 100000, -1, "%1 00000" },
        { &southWest, true, 0, 1, "%1 00000" },
    };
    // Near a zone border a square is cut off, and its nominal corner lies in the next zone.
    // Converting the corner back then gives other letters. Such a corner is moved along its row to
    // the first easting that belongs to the square, eastwards from 0 for a west corner and
    // westwards from 100000 for an east one.
    for (const Corner& c : corners) {
        if (!c.corner->isValid()) {
            continue;
        }
        if (convertGeoToMGRS(*c.corner).mid(3, 2) != letters) {
            (c.west ? westTruncated : eastTruncated) = true;
            _fixEdge(letters, c.start, c.direction, QString::fromLatin1(c.format), *c.corner);
        }
    }

    if (!_convert(QStringLiteral("5000050000"), center)) {
        eastTruncated = true;
    }
    // The latitude stays that of the 50 km row. The mean longitude of the four corners, already
    // corrected, puts the label in the middle of what is left of a truncated square.
    center.setLongitude((southWest.longitude() + northWest.longitude() + southEast.longitude() + northEast.longitude()) / 4.0);

    QGeoCoordinate probe;
    // The probes lie 100 m outside the middle of each side, far enough to fall into the
    // neighbouring square. _findZoneBoundaries converts them back to find that neighbour's name.
    if (_convert(QStringLiteral("9999950000"), probe)) {
        eastProbe = probe.atDistanceAndAzimuth(100, 90);
    }
    if (_convert(QStringLiteral("0000050000"), probe)) {
        westProbe = probe.atDistanceAndAzimuth(100, 270);
    }
    if (_convert(QStringLiteral("5000000000"), probe)) {
        southProbe = probe.atDistanceAndAzimuth(100, 180);
    }
    if (_convert(QStringLiteral("5000099999"), probe)) {
        northProbe = probe.atDistanceAndAzimuth(100, 0);
    }
}

// One failed conversion clears valid, after which _findZoneBoundaries neither draws the square nor
// walks on from it.
bool MGRSZone::_convert(const QString& suffix, QGeoCoordinate& coordinate)
{
    if (!convert(name + suffix, coordinate)) {
        valid = false;
        return false;
    }
    return true;
}

// Searches digit by digit for the edge of the square, with steps of 10000, 1000, 100, 10 and 1 m.
// If the square begins at easting 23456, the search from 0 stops at 30000, goes back to 20000,
// stops at 24000, goes back to 23000, and so on until it ends at 23456.
void MGRSZone::_fixEdge(const QString& squareLetters, int startEasting, int direction, const QString& pointFormat,
                        QGeoCoordinate& corner)
{
    int step = 10000;
    int easting = startEasting;
    QString candidate;
    while (true) {
        easting += direction * step;
        candidate = name + QLatin1Char(' ') + pointFormat.arg(five(easting));
        QGeoCoordinate point;
        // An easting out of range or one that does not convert counts as a stop, like a point
        // inside the square; this keeps each round of steps finite.
        const bool converted = easting >= 0 && easting <= 99999 && convert(candidate, point);
        if (converted && convertGeoToMGRS(point).mid(3, 2) != squareLetters) {
            continue;
        }
        const int previous = step;
        step /= 10;
        if (step < 1) {
            break;
        }
        easting -= direction * previous;
    }
    QGeoCoordinate fixed;
    // If the last candidate does not convert, the corner keeps its nominal position.
    if (convert(candidate, fixed)) {
        corner = fixed;
    }
}

// The box spans the south-west and north-east corners only. Grid lines lean against the meridians,
// so the other two corners can lie slightly outside it.
QGeoRectangle MGRSZone::rect() const
{
    QGeoRectangle r;
    r.setTopLeft(QGeoCoordinate(northEast.latitude(), southWest.longitude()));
    r.setBottomRight(QGeoCoordinate(southWest.latitude(), northEast.longitude()));
    return r;
}

// ---- the grid

MapGridMGRS::MapGridMGRS() = default;

void MapGridMGRS::geometryChanged(double zoomLevel, const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight,
                                  bool forceRedraw)
{
    if (zoomLevel < 3) {
        emit updateValues(QVariant());
        return;
    }
    // The area drawn last reaches beyond the view, so a small pan stays within it and needs no new
    // run. Zooming in needs one above _level2Zoom, where the line spacing follows the view width,
    // and on passing _level1LabelZoom, where zone labels first appear. Invalid corners prevent a
    // run even with forceRedraw.
    const bool redraw = topLeft.isValid() && bottomRight.isValid()
                        && (!_rect.contains(topLeft) || !_rect.contains(bottomRight)
                            || (zoomLevel > _zoomLevel && zoomLevel > _level2Zoom) || forceRedraw
                            || (_zoomLevel <= _level1LabelZoom && zoomLevel > _level1LabelZoom));
    if (!redraw) {
        // False tells MapGrid to keep its values; without this answer it would stay busy and hold
        // back later requests.
        emit updateValues(false);
        return;
    }
    _zoomLevel = zoomLevel;

    // A third of the view is added on each side: a view from 45 to 42 degrees gives an area from
    // 46 to 41. The limits of 84 north and 80 south are those of the UTM zones.
    const double h = (topLeft.latitude() - bottomRight.latitude()) / 3.0;
    const double north = qMin(84.0, topLeft.latitude() + h);
    const double south = qMax(-80.0, bottomRight.latitude() - h);
    const double w = (bottomRight.longitude() - topLeft.longitude()) / 3.0;
    double west;
    double east;
    // A negative width means the view crosses the 180th meridian. With the left edge at 170 and
    // the right one at -170, w is about -113, both ends run into the limits below, and the area
    // covers all longitudes.
    if (w < 0) {
        west = bottomRight.longitude() + w;
        east = topLeft.longitude() - w;
    } else {
        west = topLeft.longitude() - w;
        east = bottomRight.longitude() + w;
    }
    east = qMin(180.0, east);
    west = qMax(-180.0, west);
    _rect = QGeoRectangle();
    _rect.setTopLeft(QGeoCoordinate(north, west));
    _rect.setTopRight(QGeoCoordinate(north, east));
    _rect.setBottomLeft(QGeoCoordinate(south, west));
    _rect.setBottomRight(QGeoCoordinate(south, east));

    // The view's width in metres along its middle latitude, divided by the number of intervals
    // wanted, is the least distance between level 3 lines.
    const double meanLatitude = (topLeft.latitude() + bottomRight.latitude()) / 2.0;
    _minLineSpacing = QGeoCoordinate(meanLatitude, topLeft.longitude()).distanceTo(QGeoCoordinate(meanLatitude, bottomRight.longitude()))
                      / _gridIntervals;

    _clear();
    _addLevel1Lines();
    _addLevel1Labels();
    QJsonArray lines;
    _addLines(lines, _level1Lines, kLevel1Color1, 5, kLevel1Color2, 3);
    if (_zoomLevel > _level2Zoom) {
        _findZoneBoundaries(QGeoCoordinate(meanLatitude, (topLeft.longitude() + bottomRight.longitude()) / 2.0));
        _addLines(lines, _level2Paths, kLevel2Color1, 4, kLevel2Color2, 2);
        _addLines(lines, _level3Paths, kLevel3Color1, 3, kLevel3Color2, 1);
        // Squares are dropped oldest first, and only after the walk. One removed during the walk
        // would be created again without its visited mark and be walked a second time. The name
        // list and the map must lose the same entry.
        while (_zoneNames.count() > _zoneCacheLimit) {
            _zoneMap.remove(_zoneNames.takeFirst());
        }
    }
    QJsonArray labels;
    _addLabels(labels);
    QJsonObject values;
    values.insert(QStringLiteral("lines"), lines);
    values.insert(QStringLiteral("labels"), labels);
    emit updateValues(values);
}

void MapGridMGRS::_clear()
{
    _level1Lines.clear();
    _level2Paths.clear();
    _level3Paths.clear();
    _labels.clear();
    // The cached squares keep their geometry, but a mark left from the last run would stop the new
    // walk at its first square.
    for (const QSharedPointer<MGRSZone>& zone : qAsConst(_zoneMap)) {
        zone->visited = false;
    }
}

void MapGridMGRS::_addLevel1Lines()
{
    if (_worldLevel1Lines.isEmpty()) {
        QList<double> parallels;
        for (int lat = -80; lat <= 72; lat += 8) {
            parallels << lat;
        }
        // The northernmost band is 12 degrees high, from 72 to 84, so its upper edge falls outside
        // the 8-degree steps.
        parallels << 84;
        for (double lat : parallels) {
            for (int lon = -180; lon < 180; lon += 60) {
                _worldLevel1Lines << segment(lat, lon, lat, lon + 60);
            }
        }
        for (int lon = -180; lon <= 180; lon += 6) {
            // The zones around Norway and Svalbard are irregular. Between 56 and 64 north the
            // border at 6 degrees east moves to 3. Above 72 north the borders at 6, 12, 18, 24, 30
            // and 36 give way to those at 9, 21 and 33, added after this loop.
            if (lon == 6) {
                _worldLevel1Lines << segment(56, 3, 64, 3) << segment(64, 6, 72, 6) << segment(-80, 6, 56, 6);
            } else if (lon == 12 || lon == 18 || lon == 24 || lon == 30 || lon == 36) {
                _worldLevel1Lines << segment(-80, lon, 72, lon);
            } else {
                _worldLevel1Lines << segment(-80, lon, 84, lon);
            }
        }
        for (int lon : { 9, 21, 33 }) {
            _worldLevel1Lines << segment(72, lon, 84, lon);
        }
    }
    if (_zoomLevel <= 3.0) {
        return;
    }
    // Below zoom 6 the world's lines are taken without a test. The test reads just two points, so
    // each stored path must be a single segment.
    for (const QGeoPath& path : qAsConst(_worldLevel1Lines)) {
        if (_zoomLevel < 6.0 || _lineIntersectsRect(path.coordinateAt(0), path.coordinateAt(1), _rect)) {
            _level1Lines << path;
        }
    }
}

void MapGridMGRS::_addLevel1Labels()
{
    if (_worldLevel1Labels.isEmpty()) {
        for (int lon = -180; lon <= 174; lon += 6) {
            for (int lat = -80; lat <= 72; lat += 8) {
                // Zones 32, 34 and 36 do not exist in the northernmost band.
                if (lat == 72 && (lon == 6 || lon == 18 || lon == 30)) {
                    continue;
                }
                MGRSLabel label;
                label.text = convertGeoToMGRS(QGeoCoordinate(lat, lon)).left(3);
                // Half the usual zone width of 6 degrees. The irregular zones need their own
                // offset: 37X runs from 33 to 42 degrees, so its middle at 37.5 is 1.5 from the
                // nominal 36.
                double offset = 3;
                if (label.text == QLatin1String("31V")) {
                    offset = 1.75;
                } else if (label.text == QLatin1String("31X")) {
                    offset = 4.5;
                } else if (label.text == QLatin1String("32V")) {
                    offset = 2;
                } else if (label.text == QLatin1String("37X")) {
                    offset = 1.5;
                }
                label.coordinate = QGeoCoordinate(lat + 4, lon + offset);
                label.foregroundColor = kLevel1LabelForeground;
                label.backgroundColor = kLevel1LabelBackground;
                _worldLevel1Labels << label;
            }
        }
    }
    // Zone names show only up to _level2Zoom; above it the labels of the squares take their place.
    if (!(_zoomLevel > _level1LabelZoom && _zoomLevel <= _level2Zoom)) {
        return;
    }
    for (const MGRSLabel& label : qAsConst(_worldLevel1Labels)) {
        if (_zoomLevel < 6.0 || _rect.contains(label.coordinate)) {
            _labels << label;
        }
    }
}

void MapGridMGRS::_addLines(QJsonArray& lines, const QList<QGeoPath>& paths, const QString& color1, int width1,
                            const QString& color2, int width2)
{
    for (const QGeoPath& path : paths) {
        if (path.path().isEmpty()) {
            continue;
        }
        QJsonArray points;
        for (const QGeoCoordinate& c : path.path()) {
            points.append(QJsonObject { { "lat", c.latitude() }, { "lng", c.longitude() } });
        }
        lines.append(QJsonObject { { "points", points },
                                   { "color1", color1 },
                                   { "width1", width1 },
                                   { "color2", color2 },
                                   { "width2", width2 } });
    }
}

// Visits the square around the point and then, by recursion, its four neighbours, until squares
// lie outside the area. The interruption test at each step lets the MapGrid destructor end a long
// walk early.
void MapGridMGRS::_findZoneBoundaries(const QGeoCoordinate& point)
{
    if (QThread::currentThread()->isInterruptionRequested()) {
        return;
    }
    if (!point.isValid()) {
        return;
    }
    const QString name = convertGeoToMGRS(point).left(5);
    QSharedPointer<MGRSZone> zone = _zoneMap.value(name);
    if (!zone) {
        zone = QSharedPointer<MGRSZone>::create(name);
        _zoneMap.insert(name, zone);
        _zoneNames.append(name);
    }
    if (!zone->valid || zone->visited || !(point.latitude() < 84 && point.latitude() > -80)) {
        return;
    }
    // A probe can lie just outside the area while its square still reaches in, so the square's box
    // is tested as well.
    if (!_rect.contains(point) && !_rectOverlapsRect(zone->rect(), _rect)) {
        return;
    }
    // The mark must be set before the recursion, since a neighbour's probe leads straight back
    // here and the walk would not end.
    zone->visited = true;
    _findZoneBoundaries(zone->northProbe);
    _findZoneBoundaries(zone->eastProbe);
    _findZoneBoundaries(zone->southProbe);
    _findZoneBoundaries(zone->westProbe);

    // Only the west and south sides are drawn; the north and east ones are the south and west
    // sides of the neighbours. A truncated west side follows the zone border, which level 1
    // already draws.
    QGeoPath path;
    if (!zone->westTruncated) {
        path.addCoordinate(zone->northWest);
    }
    path.addCoordinate(zone->southWest);
    path.addCoordinate(zone->southEast);
    _level2Paths << path;

    if (_zoomLevel > _level2Zoom && _rect.contains(zone->center)) {
        _labels << MGRSLabel { name.mid(3, 2), zone->center, kLevel2LabelForeground, kLevel2LabelBackground };
    }
    _createLevel3Paths(zone);
}

void MapGridMGRS::_createLevel3Paths(const QSharedPointer<MGRSZone>& zone)
{
    QGeoCoordinate origin;
    if (!convert(zone->name + QStringLiteral("0000000000"), origin)) {
        return;
    }
    const QGeoRectangle clip = zone->rect();
    const bool clipping = zone->westTruncated || zone->eastTruncated;
    int spacing = 0;
    // Takes the smallest spacing wider than the minimum: with 1200 m, 500 and 1000 are too narrow
    // and 5000 is chosen. If even 50000 is too narrow, the square gets no inner lines.
    for (int candidate : { 500, 1000, 5000, 10000, 50000 }) {
        QGeoCoordinate point;
        if (!convert(zone->name + five(candidate) + QStringLiteral("00000"), point)) {
            return;
        }
        if (origin.distanceTo(point) > _minLineSpacing) {
            spacing = candidate;
            break;
        }
    }
    if (!spacing) {
        return;
    }
    // A line's far end at 100000 is written as 99999, the last metre of the square.
    const auto text = [](int value) { return five(value >= 100000 ? 99999 : value); };
    int lineIndex = 0;
    // Starts at one spacing because the line at 0 is the square's border, drawn with level 2.
    // Direction 0 draws the line of constant northing k, direction 1 that of constant easting k.
    for (int k = spacing; k <= 99999; k += spacing, ++lineIndex) {
        const bool oddLine = lineIndex % 2 == 0;
        for (int direction = 0; direction < 2; ++direction) {
            const bool eastingLine = direction == 1;
            const auto pointText = [&](int along) {
                return eastingLine ? zone->name + five(k) + text(along) : zone->name + text(along) + five(k);
            };
            QGeoCoordinate previous;
            if (!convert(eastingLine ? zone->name + five(k) + QStringLiteral("00000")
                                     : zone->name + QStringLiteral("00000") + five(k),
                         previous)) {
                return;
            }
            QGeoPath path;
            // In a whole square the start point is kept even outside the area, so the line runs
            // from the square's edge to the first point taken. In a truncated square it must lie
            // inside the box.
            if (!clipping || clip.contains(previous)) {
                path.addCoordinate(previous);
            }
            int alongIndex = 0;
            for (int e = spacing; e <= 100000; e += spacing, ++alongIndex) {
                QGeoCoordinate point;
                if (!convert(pointText(e), point)) {
                    break;
                }
                const bool taken = _lineIntersectsRect(previous, point, _rect) && (!clipping || clip.contains(point));
                if (taken) {
                    const bool hadPoint = path.size() > 0;
                    path.addCoordinate(point);
                    const bool oddAlong = alongIndex % 2 == 0;
                    // Only easting lines carry labels, so a crossing is not labelled twice. Both
                    // indices must be even, which means odd multiples of the spacing; 100000 is an
                    // even multiple of every candidate and gets no label. The crossing at 50000,
                    // 50000 is left free for the square's letters. The text gives whole
                    // kilometres: 15000 and 5000 become "15 05".
                    if (eastingLine && hadPoint && oddLine && oddAlong && _zoomLevel > _level2Zoom
                        && !(k == 50000 && e == 50000) && _rect.contains(point)) {
                        _labels << MGRSLabel { five(k).left(2) + QLatin1Char(' ') + five(e).left(2), point,
                                               kLevel3LabelForeground, kLevel3LabelBackground };
                    }
                } else if (path.size() > 2) {
                    // Once the line has more than two points, the first piece that is not taken
                    // ends it, which saves converting the rest.
                    break;
                }
                previous = point;
                if (e >= 100000) {
                    break;
                }
            }
            if (path.size() >= 2) {
                _level3Paths << path;
            }
        }
    }
}

void MapGridMGRS::_addLabels(QJsonArray& labels)
{
    for (const MGRSLabel& label : qAsConst(_labels)) {
        labels.append(QJsonObject { { "text", label.text },
                                    { "lat", label.coordinate.latitude() },
                                    { "lng", label.coordinate.longitude() },
                                    { "backgroundColor", label.backgroundColor },
                                    { "foregroundColor", label.foregroundColor } });
    }
}

// Treats latitude and longitude as plane coordinates and solves for the crossing as a fraction of
// each segment. From (0, 0) to (0, 10) against (-5, 4) to (5, 4), as latitude and longitude, uA is
// 0.4 and uB is 0.5, so they cross.
bool MapGridMGRS::_lineIntersectsLine(const QGeoCoordinate& a, const QGeoCoordinate& b, const QGeoCoordinate& c,
                                      const QGeoCoordinate& d)
{
    const double denominator = (d.latitude() - c.latitude()) * (b.longitude() - a.longitude())
                               - (d.longitude() - c.longitude()) * (b.latitude() - a.latitude());
    // Parallel segments, even overlapping ones, and segments of zero length count as not crossing.
    if (denominator == 0) {
        return false;
    }
    const double uA = ((d.longitude() - c.longitude()) * (a.latitude() - c.latitude())
                       - (d.latitude() - c.latitude()) * (a.longitude() - c.longitude()))
                      / denominator;
    const double uB = ((b.longitude() - a.longitude()) * (a.latitude() - c.latitude())
                       - (b.latitude() - a.latitude()) * (a.longitude() - c.longitude()))
                      / denominator;
    return uA >= 0 && uA <= 1 && uB >= 0 && uB <= 1;
}

// A segment wholly inside crosses no side, hence the last test on its two ends.
bool MapGridMGRS::_lineIntersectsRect(const QGeoCoordinate& a, const QGeoCoordinate& b, const QGeoRectangle& r)
{
    return _lineIntersectsLine(a, b, r.topLeft(), r.topRight()) || _lineIntersectsLine(a, b, r.topLeft(), r.bottomLeft())
           || _lineIntersectsLine(a, b, r.bottomLeft(), r.bottomRight())
           || _lineIntersectsLine(a, b, r.topRight(), r.bottomRight()) || (r.contains(a) && r.contains(b));
}

bool MapGridMGRS::_rectOverlapsRect(const QGeoRectangle& r1, const QGeoRectangle& r2)
{
    const auto bounds = [](const QGeoRectangle& r, double& west, double& east, double& north, double& south) {
        west = qMin(r.topLeft().longitude(), r.bottomLeft().longitude());
        east = qMax(r.topRight().longitude(), r.bottomRight().longitude());
        north = qMax(r.topLeft().latitude(), r.topRight().latitude());
        south = qMin(r.bottomLeft().latitude(), r.bottomRight().latitude());
    };
    double w1, e1, n1, s1, w2, e2, n2, s2;
    bounds(r1, w1, e1, n1, s1);
    bounds(r2, w2, e2, n2, s2);
    // The comparisons are strict, so boxes that merely share an edge do not overlap: with
    // longitudes 10 to 12 and 12 to 14, 12 < 12 fails.
    return w1 < e2 && w2 < e1 && s2 < n1 && s1 < n2;
}
