/*
 * Adds the fence's inclusion flag to a map circle, in memory and in the plan's JSON. A change of
 * the flag marks the circle dirty through a connection that each constructor makes. Saving and
 * loading take the version and the flag from OrvFencePolygon's shared header functions and leave
 * centre and radius to OrvMapCircle.
 */
#include "OrvFenceCircle.h"

#include "OrvFencePolygon.h"

OrvFenceCircle::OrvFenceCircle(QObject* parent)
    : OrvMapCircle(parent)
{
    connect(this, &OrvFenceCircle::inclusionChanged, this, &OrvFenceCircle::_setDirty);
}

OrvFenceCircle::OrvFenceCircle(const QGeoCoordinate& center, double radius, bool inclusion, QObject* parent)
    : OrvMapCircle(center, radius, false /* showRotation */, true /* clockwiseRotation */, parent)
    , _inclusion(inclusion)
{
    connect(this, &OrvFenceCircle::inclusionChanged, this, &OrvFenceCircle::_setDirty);
}

OrvFenceCircle::OrvFenceCircle(const OrvFenceCircle& other, QObject* parent)
    : OrvMapCircle(other, parent)
    , _inclusion(other._inclusion)
{
    connect(this, &OrvFenceCircle::inclusionChanged, this, &OrvFenceCircle::_setDirty);
}

const OrvFenceCircle& OrvFenceCircle::operator=(const OrvFenceCircle& other)
{
    OrvMapCircle::operator=(other);
    // Through the setter, so that listeners hear of a flag that differs.
    setInclusion(other._inclusion);
    return *this;
}

void OrvFenceCircle::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged(inclusion);
    }
}

void OrvFenceCircle::saveToJson(QJsonObject& json) const
{
    OrvFencePolygon::saveFenceHeader(json, _inclusion);
    OrvMapCircle::saveToJson(json);
}

bool OrvFenceCircle::loadFromJson(const QJsonObject& json, QString& errorString)
{
    if (!OrvFencePolygon::validateFenceHeader(json, tr("GeoFence Circle only supports version %1"), errorString)) {
        return false;
    }
    if (!OrvMapCircle::loadFromJson(json, errorString)) {
        return false;
    }
    // Set last: a refused header or circle leaves the flag as it was.
    setInclusion(json[QLatin1String(_jsonInclusionKey)].toBool());
    return true;
}
