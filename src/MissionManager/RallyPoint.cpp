#include "RallyPoint.h"

#include "ClassMetaData.h"
#include "FactMetaData.h"

QMap<QString, FactMetaData*> RallyPoint::_metaDataMap;

RallyPoint::RallyPoint(const QGeoCoordinate& coordinate, QObject* parent)
    : DirtyState(parent)
    , _longitudeFact(0, QLatin1String(_longitudeFactName), FactMetaData::Double)
    , _latitudeFact(0, QLatin1String(_latitudeFactName), FactMetaData::Double)
    , _altitudeFact(0, QLatin1String(_altitudeFactName), FactMetaData::Double)
{
    // Before the facts report their changes: a point made anywhere but at 0, 0, 0 so
    // starts out dirty, and says nothing about it.
    setCoordinate(coordinate);
    _factSetup();
}

RallyPoint::RallyPoint(const RallyPoint& other, QObject* parent)
    : DirtyState(parent)
    , _longitudeFact(0, QLatin1String(_longitudeFactName), FactMetaData::Double)
    , _latitudeFact(0, QLatin1String(_latitudeFactName), FactMetaData::Double)
    , _altitudeFact(0, QLatin1String(_altitudeFactName), FactMetaData::Double)
{
    _longitudeFact.setRawValue(other._longitudeFact.rawValue());
    _latitudeFact.setRawValue(other._latitudeFact.rawValue());
    _altitudeFact.setRawValue(other._altitudeFact.rawValue());
    _factSetup();
}

const RallyPoint& RallyPoint::operator=(const RallyPoint& other)
{
    _longitudeFact.setRawValue(other._longitudeFact.rawValue());
    _latitudeFact.setRawValue(other._latitudeFact.rawValue());
    _altitudeFact.setRawValue(other._altitudeFact.rawValue());
    emit coordinateChanged(coordinate());
    return *this;
}

void RallyPoint::_loadMetaData()
{
    if (_metaDataMap.isEmpty()) {
        Q_INIT_RESOURCE(MissionCommands);
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/RallyPoint.FactMetaData.json"), classMetaDataOwner());
    }
}

void RallyPoint::_factSetup()
{
    _loadMetaData();
    for (Fact* fact : { &_longitudeFact, &_latitudeFact, &_altitudeFact }) {
        if (FactMetaData* metaData = _metaDataMap.value(fact->name())) {
            fact->setMetaData(metaData);
        }
        _textFieldFacts.append(QVariant::fromValue(fact));
        // Edits from the editor move the point on the map; whoever owns the point
        // decides what an edit means for the plan.
        connect(fact, &Fact::valueChanged, this, &RallyPoint::_sendCoordinateChanged);
    }
}

QGeoCoordinate RallyPoint::coordinate() const
{
    return QGeoCoordinate(_latitudeFact.rawValue().toDouble(), _longitudeFact.rawValue().toDouble(), _altitudeFact.rawValue().toDouble());
}

void RallyPoint::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (coordinate == this->coordinate()) {
        return;
    }
    _longitudeFact.setRawValue(coordinate.longitude());
    _latitudeFact.setRawValue(coordinate.latitude());
    _altitudeFact.setRawValue(coordinate.altitude());
    emit coordinateChanged(coordinate);
    setDirty(true);
}

void RallyPoint::setDirty(bool dirty)
{
    if (dirty == DirtyState::dirty()) {
        return;
    }
    DirtyState::setDirty(dirty);
    // This signal hides the base's for connections by name and for QML handlers, while
    // the dirty property and connections to the base's signal follow the base's: both
    // report every change.
    emit dirtyChanged(dirty);
}

void RallyPoint::_sendCoordinateChanged()
{
    emit coordinateChanged(coordinate());
}

double RallyPoint::getDefaultFactAltitude()
{
    _loadMetaData();
    const FactMetaData* metaData = _metaDataMap.value(QLatin1String(_altitudeFactName));
    if (metaData && metaData->defaultValueAvailable()) {
        return metaData->rawDefaultValue().toDouble();
    }
    return 0;
}
