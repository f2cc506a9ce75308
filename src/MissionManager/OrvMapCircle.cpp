/*
 * Holds a circle's centre and radius, with display flags and a list of vertices, and moves centre
 * and radius to and from JSON. The radius lives in a Fact, so an edit of the Fact and a call of
 * setRadius() both reach the dirty flag and the unit text through the Fact's signal. The
 * constructors fill in the values first and then run _init(), which attaches the metadata and
 * connects the signals. Changes of centre, radius or vertices mark the circle dirty; changes of
 * the display flags do not.
 */
#include "OrvMapCircle.h"

#include <QJsonArray>

#include "FactMetaData.h"
#include "JsonHelper.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "Vehicle.h"

OrvMapCircle::OrvMapCircle(QObject* parent)
    : DirtyState(parent)
    , _radius(0, QLatin1String(_radiusFactName), FactMetaData::Double)
{
    // Set before _init() connects the Fact, so that this first value does not mark the circle
    // dirty.
    _radius.setRawValue(0.0);
    _init();
}

OrvMapCircle::OrvMapCircle(const QGeoCoordinate& center, double radius, bool showRotation, bool clockwiseRotation, QObject* parent)
    : DirtyState(parent)
    , _center(center)
    , _radius(0, QLatin1String(_radiusFactName), FactMetaData::Double)
    , _showRotation(showRotation)
    , _clockwiseRotation(clockwiseRotation)
{
    _radius.setRawValue(radius);
    _init();
}

OrvMapCircle::OrvMapCircle(const OrvMapCircle& other, QObject* parent)
    : DirtyState(parent)
    , _center(other._center)
    , _radius(0, QLatin1String(_radiusFactName), FactMetaData::Double)
    , _showRotation(other._showRotation)
    , _clockwiseRotation(other._clockwiseRotation)
{
    // The vertex list and the interactive flag are not copied: the new circle starts without
    // vertices and not interactive.
    _radius.setRawValue(other.radiusValue());
    _init();
}

// Only the shape moves over: how the circle is shown (handles, rotation indicator) and
// its vertex list stay this circle's own.
const OrvMapCircle& OrvMapCircle::operator=(const OrvMapCircle& other)
{
    setCenter(other._center);
    setRadius(other.radiusValue());
    setDirty(true);
    return *this;
}

void OrvMapCircle::_init()
{
    // Registers the resource explicitly, which Qt needs when resources are linked in from a static
    // library.
    Q_INIT_RESOURCE(MissionCommands);
    _metaDataMap = FactMetaData::createMapFromJsonFile(QLatin1String(_metaDataFile), this);
    // The metadata's default is not applied, or it would replace the radius the constructor has
    // just set.
    _radius.setMetaData(_metaDataMap.value(QLatin1String(_radiusFactName)), false /* setDefaultFromMetaData */);

    connect(&_radius, &Fact::rawValueChanged, this, &OrvMapCircle::_setDirty);
    connect(&_radius, &Fact::rawValueChanged, this, &OrvMapCircle::radiusUnitsChanged);
    // Only a change to dirty is passed on: a vertex model that becomes clean says nothing of the
    // centre or radius.
    connect(&_circlesModel, &QmlObjectListModel::dirtyChanged, this, [this](bool dirty) {
        if (dirty) {
            setDirty(true);
        }
    });
    connect(&_circlesModel, &QmlObjectListModel::countChanged, this, &OrvMapCircle::countChanged);
}

QString OrvMapCircle::radiusUnits() const
{
    // Rounded to a whole number: with metres chosen, 149.6 shows as "150m".
    const double converted = FactMetaData::metersToAppSettingsHorizontalDistanceUnits(radiusValue()).toDouble();
    return QStringLiteral("%1%2").arg(QString::number(converted, 'f', 0), FactMetaData::appSettingsHorizontalDistanceUnitsString());
}

void OrvMapCircle::clear()
{
    _coordinates.clear();
    _circlesModel.clearAndDeleteContents();
    setDirty(true);
}

// Adds to the vertices already there. Both lists grow in the same order, so that an index means
// the same vertex in each.
void OrvMapCircle::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    _circlesModel.beginReset();
    QList<QObject*> objects;
    objects.reserve(coordinates.count());
    for (const QGeoCoordinate& coordinate : coordinates) {
        objects.append(new OrvQGeoCoordinate(coordinate, this));
        _coordinates.append(QVariant::fromValue(coordinate));
    }
    _circlesModel.append(objects);
    _circlesModel.endReset();
    _circlesModel.setDirty(true);
    setDirty(true);
    emit countChanged();
}

void OrvMapCircle::constrainRadiusToLoiterRadius(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    FactMetaData* metaData = _metaDataMap.value(QLatin1String(_radiusFactName));
    if (!metaData) {
        return;
    }
    const double minimum = vehicle->minLoiterRadiusMeters();
    const double maximum = vehicle->maxLoiterRadiusMeters();
    // A limit of NaN is skipped and leaves that bound as it was.
    if (!qIsNaN(minimum)) {
        metaData->setRawMin(minimum);
    }
    if (!qIsNaN(maximum)) {
        metaData->setRawMax(maximum);
    }
    _radius.setMetaData(metaData, false /* setDefaultFromMetaData */);
}

void OrvMapCircle::setCenter(const QGeoCoordinate& center)
{
    if (center != _center) {
        _center = center;
        setDirty(true);
        emit centerChanged(center);
    }
}

void OrvMapCircle::setRadius(double radius)
{
    if (radius != radiusValue()) {
        // The Fact's rawValueChanged does the rest: it marks the circle dirty and leads to
        // radiusUnitsChanged.
        _radius.setRawValue(radius);
    }
}

// A display state that saveToJson() leaves out, so a change does not mark the circle dirty; the
// same holds for the two rotation setters below.
void OrvMapCircle::setInteractive(bool interactive)
{
    if (interactive != _interactive) {
        _interactive = interactive;
        emit interactiveChanged(interactive);
    }
}

void OrvMapCircle::setShowRotation(bool showRotation)
{
    if (showRotation != _showRotation) {
        _showRotation = showRotation;
        emit showRotationChanged(showRotation);
    }
}

void OrvMapCircle::setClockwiseRotation(bool clockwiseRotation)
{
    if (clockwiseRotation != _clockwiseRotation) {
        _clockwiseRotation = clockwiseRotation;
        emit clockwiseRotationChanged(clockwiseRotation);
    }
}

// Sets one key in json, so that a fence header already written there stays. The centre goes
// without its altitude, which loadFromJson() does not require.
void OrvMapCircle::saveToJson(QJsonObject& json) const
{
    QJsonObject circle;
    QJsonValue center;
    JsonHelper::saveGeoCoordinate(_center, false /* writeAltitude */, center);
    circle[QLatin1String(_jsonCenterKey)] = center;
    circle[QLatin1String(_jsonRadiusKey)] = radiusValue();
    json[QLatin1String(jsonCircleKey)] = circle;
}

bool OrvMapCircle::loadFromJson(const QJsonObject& json, QString& errorString)
{
    errorString.clear();
    const QList<JsonHelper::KeyValidateInfo> circleKey = {
        { jsonCircleKey, QJsonValue::Object, true },
    };
    if (!JsonHelper::validateKeys(json, circleKey, errorString)) {
        return false;
    }
    const QJsonObject circle = json[QLatin1String(jsonCircleKey)].toObject();
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { _jsonCenterKey, QJsonValue::Array,  true },
        { _jsonRadiusKey, QJsonValue::Double, true },
    };
    if (!JsonHelper::validateKeys(circle, keyInfo, errorString)) {
        return false;
    }
    QGeoCoordinate center;
    if (!JsonHelper::loadGeoCoordinate(circle[QLatin1String(_jsonCenterKey)], false /* altitudeRequired */, center, errorString)) {
        return false;
    }
    // A radius of null reads as 0: no circle either.
    const double radius = circle[QLatin1String(_jsonRadiusKey)].toDouble();
    // Written as a negation so that NaN, which fails both comparisons, is refused too. A radius of
    // 0 is refused, 1000000 accepted and 1000000.5 refused.
    if (!(radius > 0 && radius <= kMaxRadiusMeters)) {
        errorString = tr("radius %1 m is outside 0 to %2 m").arg(radius).arg(kMaxRadiusMeters, 0, 'f', 0);
        return false;
    }
    setCenter(center);
    setRadius(radius);
    setInteractive(false);
    setShowRotation(false);
    setClockwiseRotation(true);
    // Comes after the setters, because setCenter() and a changed radius mark the circle dirty.
    setDirty(false);
    return true;
}
