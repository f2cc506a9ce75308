/*
 * Reads GeoJSON features into zones, makes their map objects and finds the zones that hold a
 * position. GeoJsonFeature::parse picks a dialect parser by the form of the feature, copies the
 * fields it read, builds the geometry and then creates the displays. The collection keeps the
 * features that parsed, notes the ids of those that failed and words the first failure for the
 * user. It then builds a grid over the zones' boxes, which checkForBreaches uses to narrow the
 * search before GeoJsonFeature::contains tests outline and altitude. That grid refers to features
 * by position, so it has to be rebuilt or swapped whenever the list changes.
 */
#include "GeoJsonFeature.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

#include "GeoJsonDialects.h"
#include "GeoJsonDisplay.h"
#include "GuidedActions/GuidedActionsLogging.h"

const QMap<AirspaceManager::RestrictionLevel, QString>& restrictionLevelToText()
{
    // Built on the first call and constant from then on, so the returned reference stays valid for
    // callers.
    static const QMap<AirspaceManager::RestrictionLevel, QString> table = {
        { AirspaceManager::LEVEL_UNKNOWN, QStringLiteral("restricted") },
        { AirspaceManager::LEVEL_ALTITUDE, QStringLiteral("altitude-restricted") },
        { AirspaceManager::LEVEL_RESTRICTED, QStringLiteral("restricted") },
        { AirspaceManager::LEVEL_PROHIBITED, QStringLiteral("prohibited") },
        { AirspaceManager::LEVEL_REQ_AUTHORIZATION, QStringLiteral("requires-authorization") },
        { AirspaceManager::LEVEL_CONDITIONAL, QStringLiteral("conditional access") },
        { AirspaceManager::LEVEL_NO_RESTRICTION, QStringLiteral("no restriction") },
    };
    return table;
}

QString restrictionLevelText(AirspaceManager::RestrictionLevel level)
{
    // A level that the table lacks gives an empty text.
    return restrictionLevelToText().value(level);
}

// ---- GenericParser

std::optional<QString> GenericParser::getStringVal(const QJsonObject& object, const QString& key) const
{
    const QJsonValue value = object.value(key);
    // Only a non-empty JSON string counts: an absent key, a number and an empty string all give
    // nullopt, so callers need a single test.
    if (!value.isString() || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QString> GenericParser::getStringVal(const QJsonObject& object, const QStringList& keys) const
{
    // The order of keys is the order of preference; a key with an empty or non-string value is
    // passed over for the next one.
    for (const QString& key : keys) {
        if (std::optional<QString> text = getStringVal(object, key)) {
            return text;
        }
    }
    return std::nullopt;
}

// Feet are converted, so 400 with unit ft gives 400 * 0.3048 = 121.92. Any other unit, or none,
// leaves the number as metres. defaultValue is returned as it is and so must be in metres already.
float GenericParser::getAltitudeInMeters(const QJsonObject& object, const QString& valueKey, const QString& unitKey,
                                         float defaultValue) const
{
    const QJsonValue value = object.value(valueKey);
    // A number written as a string, such as "400", is not a JSON number and gives the default too.
    if (!value.isDouble()) {
        return defaultValue;
    }
    float metres = static_cast<float>(value.toDouble());
    if (const std::optional<QString> unit = getStringVal(object, unitKey)) {
        if (unit->compare(QLatin1String("ft"), Qt::CaseInsensitive) == 0
            || unit->compare(QLatin1String("feet"), Qt::CaseInsensitive) == 0) {
            metres *= 0.3048f;
        }
    }
    return metres;
}

AltitudeFrame GenericParser::getAltitudeFrame(const QJsonObject& object, const QString& key)
{
    const std::optional<QString> text = getStringVal(object, key);
    // Missing or empty text means AGL, as does agl in upper or lower case; any other text, for
    // example "amsl", means MSL.
    if (text && text->compare(QLatin1String("agl"), Qt::CaseInsensitive) != 0) {
        return AltitudeFrame::MSL;
    }
    return AltitudeFrame::AGL;
}

void GenericParser::readText(const QJsonObject& object, const QStringList& keys, QString& field) const
{
    // Without usable text the field keeps its value, so a default set beforehand survives.
    if (std::optional<QString> text = getStringVal(object, keys)) {
        field = *text;
    }
}

// ---- GeoJsonFeature

namespace {

// Meant for a radius already known not to be a JSON number. The string 5km is reported in quotes,
// which tells a quoted "50" from the number 50, and the value is cut to 40 characters to keep the
// message short.
QString radiusFailure(const QJsonValue& radius)
{
    if (radius.isUndefined() || radius.isNull()) {
        return QStringLiteral("it has no radius");
    }
    const QString text = radius.isString() ? QStringLiteral("\"%1\"").arg(radius.toString().left(40))
                                           : radius.toVariant().toString().left(40);
    return QStringLiteral("its radius (%1) is no positive number of metres").arg(text);
}

} // namespace

// Does not delete the displays it made: that falls to the document that took them over, or to a
// Content that was dropped.
GeoJsonFeature::~GeoJsonFeature() = default;

// On failure _failure holds a clause such as "it has no geometry", without the zone's name; the
// collection puts that in front. Name and id stay readable if a dialect got as far as reading
// them.
bool GeoJsonFeature::parse(const QJsonObject& feature)
{
    _failure.clear();
    if (!feature.contains(QStringLiteral("geometry"))) {
        qCWarning(GeoJsonLog) << "parse" << "failed to parse geometery from feature";
        _failure = QStringLiteral("it has no geometry");
        return false;
    }
    const QJsonValue geometry = feature.value(QStringLiteral("geometry"));
    std::unique_ptr<GenericParser> parser;
    // The narrower tests come first: the last object branch accepts any object, so the look for
    // uomDimensions has to precede it. Properties that are not an object count as having no such
    // key.
    if (geometry.isArray()) {
        parser = std::make_unique<CypriotStyleFeature>();
    } else if (geometry.isObject() && feature.contains(QStringLiteral("properties"))
               && feature.value(QStringLiteral("properties")).toObject().contains(QStringLiteral("uomDimensions"))) {
        parser = std::make_unique<SwissStyleFeature>();
    } else if (geometry.isObject()) {
        parser = std::make_unique<GermanStyleFeature>();
    } else {
        qCWarning(GeoJsonLog) << "parse" << "no suitable parser found";
        _failure = QStringLiteral("its geometry is neither an object nor a list");
        return false;
    }

    // A dialect that stopped early still hands over what it read.
    parser->parse(feature);
    _name = parser->name;
    _id = parser->id;
    _typeCode = parser->typeCode;
    _fillColor = parser->fillColor;
    _fillOpacity = parser->fillOpacity;
    _borderColor = parser->borderColor;
    _lowerAltitudeFrame = parser->lowerAltitudeFrame;
    _upperAltitudeFrame = parser->upperAltitudeFrame;
    _lowerAltitude = parser->lowerAltitude;
    _upperAltitude = parser->upperAltitude;
    _restrictionLevel = parser->restrictionLevel;
    _details = parser->details;
    _authority = parser->authority;
    // From here the dialect no longer matters: type and radius are taken from the parser's
    // geometry object and not from the feature's own entry.
    const QJsonObject geometryObject = parser->geometryObject;

    const QJsonValue typeValue = geometryObject.value(QStringLiteral("type"));
    // A missing or non-string type becomes an empty text and ends in the unknown branch below.
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    std::unique_ptr<GeoJsonGeometry> shape;
    if (type.compare(QLatin1String("Point"), Qt::CaseInsensitive) == 0) {
        shape = std::make_unique<GeoJsonPoint>();
    } else if (type.compare(QLatin1String("LineString"), Qt::CaseInsensitive) == 0) {
        shape = std::make_unique<GeoJsonLineString>();
    } else if (type.compare(QLatin1String("Circle"), Qt::CaseInsensitive) == 0) {
        shape = std::make_unique<GeoJsonCircle>();
    } else if (type.compare(QLatin1String("Polygon"), Qt::CaseInsensitive) == 0) {
        shape = std::make_unique<GeoJsonPolygon>();
    } else if (type.compare(QLatin1String("MultiPolygon"), Qt::CaseInsensitive) == 0) {
        shape = std::make_unique<GeoJsonMultiPolygon>();
    } else {
        qCInfo(GeoJsonLog) << "parse" << "unknown geometry type" << type;
        _failure = QStringLiteral("its geometry type \"%1\" is not one of Point, LineString, Circle, Polygon and MultiPolygon")
                       .arg(type.left(40));
        return false;
    }
    const QJsonValue circleRadius = geometryObject.value(QStringLiteral("radius"));
    // Checked ahead of the geometry's own parse so that the message can name the radius. Zero and
    // negative numbers are JSON numbers as well and pass on to that parse.
    if (type.compare(QLatin1String("Circle"), Qt::CaseInsensitive) == 0 && !circleRadius.isDouble()) {
        qCWarning(GeoJsonLog) << "parse" << "circle zone with a radius that is no number" << circleRadius;
        _failure = radiusFailure(circleRadius);
        return false;
    }
    _geometry = std::move(shape);
    if (!_geometry->parse(geometryObject)) {
        qCWarning(GeoJsonLog) << "parse" << "failed to parse geometry type" << type;
        // Dropped so that no half-read shape remains: contains then answers false and
        // createDisplayObjects makes nothing.
        _geometry.reset();
        _failure = QStringLiteral("its %1 geometry does not read").arg(type.left(40));
        return false;
    }
    createDisplayObjects();
    return true;
}

// Each limit is compared in its own frame: a zone from 50 AGL to 500 MSL tests its floor against
// altitudeAboveGround and its ceiling against altitudeAmsl. Both limits belong to the zone. A NaN
// altitude skips the limits that depend on it, so with neither altitude known the outline alone
// decides.
bool GeoJsonFeature::contains(const QGeoCoordinate& position, double altitudeAboveGround, double altitudeAmsl) const
{
    if (!_geometry || !_geometry->contains(position)) {
        return false;
    }
    const auto altitudeIn = [&](AltitudeFrame frame) {
        return frame == AltitudeFrame::AGL ? altitudeAboveGround : altitudeAmsl;
    };
    // A floor at the ground holds everything below it too: a vehicle on the ground
    // reads a little below zero.
    const bool fromTheGround = _lowerAltitudeFrame == AltitudeFrame::AGL && _lowerAltitude <= 0.0f;
    const double lowerReference = altitudeIn(_lowerAltitudeFrame);
    // A reading of -0.4 above ground passes a floor of 0 AGL, while a floor of 0 MSL is still
    // compared.
    if (!fromTheGround && !std::isnan(lowerReference) && lowerReference < static_cast<double>(_lowerAltitude)) {
        return false;
    }
    const double upperReference = altitudeIn(_upperAltitudeFrame);
    if (!std::isnan(upperReference) && upperReference > static_cast<double>(_upperAltitude)) {
        return false;
    }
    return true;
}

void GeoJsonFeature::createDisplayObjects()
{
    if (!_geometry) {
        return;
    }
    QColor fill(_fillColor);
    // The opacity replaces any alpha that came with the fill colour; the border is made fully
    // opaque whatever its colour says.
    fill.setAlphaF(static_cast<qreal>(_fillOpacity));
    QColor border(_borderColor);
    border.setAlpha(255);

    const auto frameText = [](AltitudeFrame frame) {
        return frame == AltitudeFrame::AGL ? QStringLiteral("AGL") : QStringLiteral("MSL");
    };
    // Up to six significant digits without trailing zeros: 121.92 becomes "121.92 AGL" and 1500
    // becomes "1500 AGL".
    const QString lowerText = QString::number(static_cast<double>(_lowerAltitude), 'g', 6) + QLatin1Char(' ')
                              + frameText(_lowerAltitudeFrame);
    // Changes the text alone: contains goes on comparing with the number. Exactly 20000 is still
    // printed as a number.
    const QString upperNumber = _upperAltitude > 20000.0f ? QStringLiteral("unlimited")
                                                          : QString::number(static_cast<double>(_upperAltitude), 'g', 6);
    const QString upperText = upperNumber + QLatin1Char(' ') + frameText(_upperAltitudeFrame);
    const QString levelText = restrictionLevelText(_restrictionLevel);

    const QList<QVariant>& high = _geometry->getPolygonVariantList(PolygonResolution::High);
    const QList<QVariant>& medium = _geometry->getPolygonVariantList(PolygonResolution::Medium);
    const QList<QVariant>& low = _geometry->getPolygonVariantList(PolygonResolution::Low);
    // One display per part of the geometry, all with the same colours, texts and overall bounding
    // box. value(i) gives an invalid QVariant where a list of outlines is shorter than count.
    for (int i = 0; i < _geometry->count(); ++i) {
        _displayObjects.append(new GeoJsonDisplay(high.value(i), medium.value(i), low.value(i), _geometry->type(), fill,
                                                  border, _name, _typeCode, levelText, _details, _authority, lowerText,
                                                  upperText, _geometry->getBoundingBox(), nullptr));
    }
}

// ---- GeoJsonFeatureCollection

bool GeoJsonFeatureCollection::parse(const QJsonObject& collection)
{
    // True means that there was a features array, even if no zone in it could be read; a zone that
    // fails is skipped and recorded.
    clear();
    const QJsonValue features = collection.value(QStringLiteral("features"));
    if (!features.isArray()) {
        qCWarning(GeoJsonLog) << "parse" << "features key not present";
        return false;
    }
    const QJsonArray array = features.toArray();
    _features.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue& element : array) {
        auto feature = std::make_unique<GeoJsonFeature>();
        // An element that is not an object turns into an empty one and fails for want of a
        // geometry.
        if (feature->parse(element.toObject())) {
            _features.push_back(std::move(feature));
        } else {
            qCWarning(GeoJsonLog) << "parse" << "failed to parse feature " << feature->getId();
            // One entry per failed zone, with "unknown" for a missing id, so the length of the
            // list is the number of failures.
            _failedImports.append(feature->getId().isEmpty() ? QStringLiteral("unknown") : feature->getId());
            if (_failedImports.count() == 1) {
                const QString name = !feature->getName().isEmpty() ? feature->getName() : feature->getId();
                // For a nameless zone the sum is its place in the file, counted from 1: three
                // zones read and the fourth failing gives 1 + 3 = 4. The two-argument arg fills
                // both markers in one pass, so a %2 inside a zone's name is left as text.
                _firstFailure = name.isEmpty() ? QStringLiteral("zone %1: %2").arg(_failedImports.count() + count()).arg(feature->failure())
                                               : QStringLiteral("zone \"%1\": %2").arg(name.left(80), feature->failure());
            }
            // Displays belong to whoever collects them; a failed feature made none.
        }
    }
    _buildIndex();
    return true;
}

void GeoJsonFeatureCollection::clear()
{
    _features.clear();
    _failedImports.clear();
    _firstFailure.clear();
    // Rebuilt over the empty list, so that a later search cannot visit features that are gone.
    _buildIndex();
}

void GeoJsonFeatureCollection::swap(GeoJsonFeatureCollection& other)
{
    std::swap(_features, other._features);
    std::swap(_failedImports, other._failedImports);
    std::swap(_firstFailure, other._firstFailure);
    // Has to move with the features, as its entries are positions in that very list.
    std::swap(_index, other._index);
}

void GeoJsonFeatureCollection::_buildIndex()
{
    std::vector<QGeoRectangle> boxes;
    boxes.reserve(_features.size());
    for (const std::unique_ptr<GeoJsonFeature>& feature : _features) {
        const GeoJsonGeometry* geometry = feature->getGeometry();
        // Every feature gets a box, if need be an invalid one, so that box i stays the box of
        // _features[i]. The grid keeps invalid boxes aside and offers them for every position.
        boxes.push_back(geometry ? geometry->getBoundingBox() : QGeoRectangle());
    }
    _index.build(boxes);
}

QSet<BreachInfo> GeoJsonFeatureCollection::checkForBreaches(const QGeoCoordinate& position, double altitudeAboveGround,
                                                            double altitudeAmsl) const
{
    QSet<BreachInfo> result;
    const auto test = [&](uint32_t index) {
        const GeoJsonFeature& feature = *_features[index];
        // The grid goes by boxes and cells, so the exact outline and the altitude limits are
        // settled here.
        if (feature.contains(position, altitudeAboveGround, altitudeAmsl)) {
            result.insert(BreachInfo{ feature.getId(), feature.getName(), feature.getRestrictionLevel() });
        }
    };
    // For an invalid position only the boxes kept aside are visited. Zones that give equal
    // BreachInfo values appear once in the set.
    _index.forEachAt(position, test);
    return result;
}
