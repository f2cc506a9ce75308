/*
 * Adds an inclusion flag to a map polygon, and reads and writes the JSON header (a version and
 * that flag) that the circle fence uses too. Loading goes from the header to the vertex count to
 * the polygon itself, and each step can refuse the data with a text in errorString. A change of
 * the flag marks the polygon dirty.
 */
#include "OrvFencePolygon.h"

#include <QJsonArray>

#include "JsonHelper.h"

OrvFencePolygon::OrvFencePolygon(bool inclusion, QObject* parent)
    : OrvMapPolygon(parent)
    , _inclusion(inclusion)
{
    connect(this, &OrvFencePolygon::inclusionChanged, this, &OrvFencePolygon::_setDirty);
}

OrvFencePolygon::OrvFencePolygon(const OrvFencePolygon& other, QObject* parent)
    : OrvMapPolygon(other, parent)
    , _inclusion(other._inclusion)
{
    connect(this, &OrvFencePolygon::inclusionChanged, this, &OrvFencePolygon::_setDirty);
}

const OrvFencePolygon& OrvFencePolygon::operator=(const OrvFencePolygon& other)
{
    OrvMapPolygon::operator=(other);
    setInclusion(other._inclusion);
    return *this;
}

void OrvFencePolygon::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged(inclusion);
    }
}

// Sets its two keys and leaves others in json alone, so that the shape can go into the same
// object.
void OrvFencePolygon::saveFenceHeader(QJsonObject& json, bool inclusion)
{
    json[QLatin1String(JsonHelper::jsonVersionKey)] = 1;
    json[QLatin1String(_jsonInclusionKey)] = inclusion;
}

bool OrvFencePolygon::validateFenceHeader(const QJsonObject& json, const QString& versionText, QString& errorString)
{
    errorString.clear();
    const QList<JsonHelper::KeyValidateInfo> keyInfo = {
        { JsonHelper::jsonVersionKey, QJsonValue::Double, true },
        { _jsonInclusionKey,          QJsonValue::Bool,   true },
    };
    if (!JsonHelper::validateKeys(json, keyInfo, errorString)) {
        return false;
    }
    // toInt() gives 0 for a number that is not whole, so 1.5 is refused just as 2 is.
    if (json[QLatin1String(JsonHelper::jsonVersionKey)].toInt() != 1) {
        errorString = versionText.arg(1);
        return false;
    }
    return true;
}

void OrvFencePolygon::saveToJson(QJsonObject& json) const
{
    saveFenceHeader(json, _inclusion);
    OrvMapPolygon::saveToJson(json);
}

bool OrvFencePolygon::loadFromJson(const QJsonObject& json, bool required, QString& errorString)
{
    if (!validateFenceHeader(json, tr("GeoFence Polygon only supports version %1"), errorString)) {
        return false;
    }
    // An area needs three corners; the vehicle has no use for fewer (and a fence of one
    // vertex would be sent as a polygon of one). Checked before the polygon changes.
    const QJsonValue vertices = json[QLatin1String(jsonPolygonKey)];
    const int vertexCount = vertices.toArray().count();
    // A missing or non-array value also counts 0 vertices; isArray() lets it through to
    // OrvMapPolygon::loadFromJson(), which is told whether the polygon is required. An array of 2
    // stops here.
    if (vertices.isArray() && vertexCount < 3) {
        errorString = tr("polygon has %1 vertices, a fence area needs at least 3").arg(vertexCount);
        return false;
    }
    if (!OrvMapPolygon::loadFromJson(json, required, errorString)) {
        return false;
    }
    // Reached only once the shape has loaded; the header check has made sure the key is a bool.
    setInclusion(json[QLatin1String(_jsonInclusionKey)].toBool());
    return true;
}
