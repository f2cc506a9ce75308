/*
 * Keeps the area polygon and the two-point rulers and turns them into the lists the map draws.
 * Adding a pin or clearing changes the shapes and then runs recalculateLabels(), which rebuilds
 * both label lists from nothing and emits pinsChanged, the one signal behind the properties. A
 * shape changed directly reaches the same method through its own signals. Rulers are children of
 * this object, listed as QObject pointers inside variants, and their connections are cut before
 * they go.
 */
#include "MapMeasurementTools.h"

#include <QQmlEngine>

#include "FactMetaData.h"

namespace {

// The cast gives null for an entry that is no polyline, so callers test the result; the index
// itself is not checked and must lie inside the list.
OrvMapPolyline* rulerAt(const QVariantList& rulers, int index)
{
    return qobject_cast<OrvMapPolyline*>(rulers[index].value<QObject*>());
}

} // namespace

MapMeasurementTools::MapMeasurementTools(QObject* parent)
    : QObject(parent)
{
    // QML reads the shapes as properties; they stay this object's.
    QQmlEngine::setObjectOwnership(&_areaPolygon, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&_areaPolyline, QQmlEngine::CppOwnership);
    connect(&_areaPolygon, &OrvMapPolygon::pathChanged, this, &MapMeasurementTools::recalculateLabels);
    connect(&_areaPolygon, &OrvMapPolygon::cleared, this, &MapMeasurementTools::recalculateLabels);
}

MapMeasurementTools::~MapMeasurementTools()
{
    // The shapes held by value go before the rulers, the object's children: no label
    // update may run on a half-destroyed object.
    _areaPolygon.disconnect(this);
    for (const QVariant& ruler : qAsConst(_distancePolylines)) {
        if (QObject* object = ruler.value<QObject*>()) {
            object->disconnect(this);
        }
    }
}

// Refilled on each read: the pointer stays the same while the content follows the polygon's first
// two pins. One pin gives a single vertex, no pin an empty line.
OrvMapPolyline* MapMeasurementTools::areaPolyline()
{
    _areaPolyline.clear();
    if (_areaPolygon.count() > 0) {
        _areaPolyline.appendVertex(_areaPolygon.vertexCoordinate(0));
    }
    if (_areaPolygon.count() > 1) {
        _areaPolyline.appendVertex(_areaPolygon.vertexCoordinate(1));
    }
    return &_areaPolyline;
}

QString MapMeasurementTools::polygonArea() const
{
    const double area = FactMetaData::squareMetersToAppSettingsAreaUnits(_areaPolygon.area()).toDouble();
    return QStringLiteral("%1 %2").arg(QString::number(area, 'f', 2), FactMetaData::appSettingsAreaUnitsString());
}

// Area pins come first, then the rulers from oldest to newest. pinIds() counts in the same order,
// so the id at a position belongs to the pin at that position.
QVariantList MapMeasurementTools::pins() const
{
    QVariantList list = _areaPolygon.path();
    for (int i = 0; i < _distancePolylines.count(); i++) {
        if (OrvMapPolyline* ruler = rulerAt(_distancePolylines, i)) {
            list.append(ruler->path());
        }
    }
    return list;
}

QString MapMeasurementTools::pinId(int position)
{
    // Letters as spreadsheet columns count them: after Z comes AA, after ZZ comes AAA,
    // so no two pins ever share an id.
    QString id;
    // Letters have no zero, hence the n - 1 in both steps. Position 27 gives n = 28, remainder 1
    // (B), then n = 1, remainder 0 (A): the id is AB.
    int n = position + 1;
    while (n > 0) {
        const int remainder = (n - 1) % 26;
        id.prepend(QChar('A' + remainder));
        n = (n - 1) / 26;
    }
    return id;
}

// With three area pins, one full ruler and one just started the count is 3 + 4 = 7, ids A to G,
// while pins() has six entries.
QStringList MapMeasurementTools::pinIds() const
{
    // An unfinished ruler counts two ids already.
    const int count = _areaPolygon.count() + 2 * _distancePolylines.count();
    QStringList ids;
    ids.reserve(count);
    for (int i = 0; i < count; i++) {
        ids.append(pinId(i));
    }
    return ids;
}

void MapMeasurementTools::addAreaPin(const QGeoCoordinate& newPinCoordinate)
{
    if (!newPinCoordinate.isValid()) {
        return;
    }
    _areaPolygon.appendVertex(newPinCoordinate);
    recalculateLabels();
}

void MapMeasurementTools::addDistancePin(const QGeoCoordinate& newPinCoordinate)
{
    if (!newPinCoordinate.isValid()) {
        return;
    }
    if (!_distancePolylines.isEmpty()) {
        OrvMapPolyline* last = rulerAt(_distancePolylines, _distancePolylines.count() - 1);
        // A new ruler is begun only when the last one has its two pins, so a ruler waiting for a
        // pin is the last in the list.
        if (last && last->count() != 2) {
            last->appendVertex(newPinCoordinate);
            recalculateLabels();
            return;
        }
    }
    auto* ruler = new OrvMapPolyline(this);
    QQmlEngine::setObjectOwnership(ruler, QQmlEngine::CppOwnership);
    // The first vertex goes in before the signal is connected, so no rebuild runs while the ruler
    // is still missing from the list.
    ruler->appendVertex(newPinCoordinate);
    connect(ruler, &OrvMapPolyline::pathChanged, this, &MapMeasurementTools::recalculateLabels);
    _distancePolylines.append(QVariant::fromValue(static_cast<QObject*>(ruler)));
    recalculateLabels();
}

void MapMeasurementTools::clearAll()
{
    _areaPolygon.clear();
    _areaPolyline.clear();
    const QVariantList rulers = _distancePolylines;
    _distancePolylines.clear();
    for (const QVariant& ruler : rulers) {
        if (QObject* object = ruler.value<QObject*>()) {
            // The map may still hold the ruler until it sees the empty list.
            object->disconnect(this);
            object->deleteLater();
        }
    }
    recalculateLabels();
}

void MapMeasurementTools::recalculateLabels()
{
    // The two lists are filled in step: the value at an index belongs to the coordinate at that
    // index.
    _labelCoordinates.clear();
    _labelValues.clear();

    const int n = _areaPolygon.count();
    if (n >= 2) {
        for (int i = 1; i < n; i++) {
            addLabelBetweenPoints(_areaPolygon.vertexCoordinate(i - 1), _areaPolygon.vertexCoordinate(i));
        }
    }
    // The closing edge needs three pins; with two it would label the same line twice. Four pins
    // get three labels from the loop and the fourth here.
    if (n >= 3) {
        addLabelBetweenPoints(_areaPolygon.vertexCoordinate(n - 1), _areaPolygon.vertexCoordinate(0));
    }

    for (int i = 0; i < _distancePolylines.count(); i++) {
        OrvMapPolyline* ruler = rulerAt(_distancePolylines, i);
        if (ruler && ruler->count() == 2) {
            addLabelBetweenPoints(ruler->vertexCoordinate(0), ruler->vertexCoordinate(1));
        }
    }

    emit pinsChanged();
}

void MapMeasurementTools::addLabelBetweenPoints(const QGeoCoordinate& a, const QGeoCoordinate& b)
{
    // A plain average of the numbers, which is where the label stands on the map.
    const QGeoCoordinate middle((a.latitude() + b.latitude()) / 2,
                                (a.longitude() + b.longitude()) / 2,
                                (a.altitude() + b.altitude()) / 2);
    // distanceTo() leaves altitude out, so pins at different heights are labelled with the
    // distance over ground.
    const double length = FactMetaData::metersToAppSettingsHorizontalDistanceUnits(a.distanceTo(b)).toDouble();
    _labelCoordinates.append(QVariant::fromValue(middle));
    _labelValues.append(QStringLiteral("%1 %2").arg(QString::number(length, 'f', 2),
                                                    FactMetaData::appSettingsHorizontalDistanceUnitsString()));
}
