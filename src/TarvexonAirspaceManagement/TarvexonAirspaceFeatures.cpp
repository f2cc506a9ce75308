// How one GeoJSON feature of the restriction service becomes restriction records:
// which features are dropped, the restriction level from category and ceiling, the
// texts and colours, and the shapes of Polygon, Point and MultiPolygon geometries.

#include "AirspaceManager.h"
#include "AirspaceRestriction.h"
#include "FactEnvironment.h"
#include "SettingsManager.h"
#include "TarvexonAirspaceManager.h"
#include "TarvexonAirspaceRestrictionManager.h"
#include "TarvexonAirspaceSettings.h"

#include <QJsonDocument>
#include <cmath>

namespace {

// Categories that _addFeature weighs as LEVEL_RESTRICTED. The list is built on the first call and
// shared afterwards; it is searched without regard to case, so the mixed-case entries match other
// spellings too.
const QStringList& restrictedCategories()
{
    static const QStringList list = {
        QStringLiteral("class:b"), QStringLiteral("class:c"), QStringLiteral("class:d"), QStringLiteral("class:e"),
        QStringLiteral("type:atz"), QStringLiteral("type:atz_p"), QStringLiteral("type:cta"), QStringLiteral("type:cta_p"),
        QStringLiteral("type:ctr"), QStringLiteral("type:ctr_p"), QStringLiteral("type:r"),
        QStringLiteral("aa:unmanned_airspace:limitedAllowed"), QStringLiteral("uas:zone:authorization"),
    };
    return list;
}

// Categories that mean LEVEL_PROHIBITED whatever the ceiling says. An entry put in both lists
// would count as prohibited, because _addFeature tests this one last.
const QStringList& prohibitedCategories()
{
    static const QStringList list = {
        QStringLiteral("type:faa:sua:pa"), QStringLiteral("type:p"), QStringLiteral("aa:unmanned_airspace:prohibited"),
        QStringLiteral("class:a"), QStringLiteral("type:no_drone"), QStringLiteral("lvnl:forbidden"),
        QStringLiteral("lvnl:natura2000"), QStringLiteral("lvnl:restricted"), QStringLiteral("class:tfr"),
    };
    return list;
}

// A text member; a missing member or one of another kind reads as empty.
QString text(const QJsonObject& object, const QString& key)
{
    return object.value(key).toString();
}

// A number the service may send as a text or as a JSON number; nothing else counts.
double numberOf(const QJsonValue& value, bool* ok = nullptr)
{
    if (value.isDouble()) {
        if (ok) {
            *ok = true;
        }
        return value.toDouble();
    }
    bool converted = false;
    const double number = value.toString().toDouble(&converted);
    if (ok) {
        *ok = converted;
    }
    return converted ? number : 0.0;
}

// Reads one switch of the airspace settings, chosen by its accessor. Without a settings manager or
// group the switch counts as off, so its filter does not apply.
bool setting(Fact* (TarvexonAirspaceSettings::*accessor)())
{
    SettingsManager* settings = FactEnvironment::instance()->settingsManager();
    TarvexonAirspaceSettings* group = settings ? settings->tarvexonAirspaceSettings() : nullptr;
    return group && (group->*accessor)()->rawValue().toBool();
}

QColor colourOf(const QJsonObject& properties, const QString& colourKey, const QString& opacityKey)
{
    QColor colour(text(properties, colourKey));
    // A missing or unreadable opacity is 0.0 and makes the colour fully transparent; "1.5" is cut
    // to 1.0, the top of the range setAlphaF takes.
    colour.setAlphaF(std::clamp(numberOf(properties.value(opacityKey)), 0.0, 1.0));
    return colour;
}

// A ring of [longitude, latitude] positions; empty when one position is short.
bool ringPath(const QJsonArray& ring, QList<QGeoCoordinate>* path)
{
    // The caller's list is emptied first and again on failure, so it never keeps part of a ring.
    // An empty ring is accepted and gives an empty path.
    path->clear();
    path->reserve(ring.size());
    for (const QJsonValue& value : ring) {
        const QJsonArray position = value.toArray();
        if (position.size() < 2) {
            path->clear();
            return false;
        }
        // The JSON has longitude first, QGeoCoordinate takes latitude first: [4.5, 52.1] becomes
        // latitude 52.1, longitude 4.5. Further numbers in the position are ignored.
        path->append(QGeoCoordinate(position.at(1).toDouble(), position.at(0).toDouble()));
    }
    return true;
}

} // namespace

// Turns a feature into zero, one or several records. Filters and category can drop it first, then
// level, texts and colours are settled, and the geometry decides which shapes carry them. The id
// enters _airspaceIds only together with a stored shape. counts grows only for skips that a
// setting asks for.
void TarvexonAirspaceRestrictionManager::_addFeature(const QJsonObject& feature, const QString& id, SkipCounts& counts)
{
    const QJsonObject properties = feature.value(QStringLiteral("properties")).toObject();
    const QJsonObject geometry = feature.value(QStringLiteral("geometry")).toObject();

    if (properties.contains(QStringLiteral("filters"))) {
        // One matching filter is enough to drop the feature. Names are compared exactly, case
        // included, and each rule works only while its setting is on.
        for (const QJsonValue& value : properties.value(QStringLiteral("filters")).toArray()) {
            const QJsonObject filter = value.toObject();
            if (!filter.contains(QStringLiteral("name"))) {
                continue;
            }
            const QString name = text(filter, QStringLiteral("name"));
            if (setting(&TarvexonAirspaceSettings::ignoreUpperAirspace) && name == QLatin1String("Upper Airspace")) {
                counts.upperAirspaces++;
                return;
            }
            if (setting(&TarvexonAirspaceSettings::ignoreGroundHazards) && name == QLatin1String("Ground Hazards")) {
                counts.groundHazards++;
                return;
            }
        }
    }

    const QString category = text(properties, QStringLiteral("detailedCategory"));
    // A feature with no detailedCategory is dropped silently: no count, no log line.
    if (category.isEmpty()) {
        return;
    }

    int level = AirspaceManager::LEVEL_UNKNOWN;
    if (properties.contains(QStringLiteral("ceiling"))) {
        // The ceiling may come as a text or a number; both are read as metres.
        const double ceiling = numberOf(properties.value(QStringLiteral("ceiling")));
        // A ceiling of 0 is prohibited, 60 and 122 give LEVEL_ALTITUDE, 150 stays LEVEL_UNKNOWN.
        // One that cannot be read as a number comes out of numberOf as 0.0 and so is prohibited
        // too; a missing ceiling does not get here.
        if (ceiling == 0.0) {
            level = AirspaceManager::LEVEL_PROHIBITED;
        } else if (ceiling <= 122.0) {
            level = AirspaceManager::LEVEL_ALTITUDE;
        } else {
            level = AirspaceManager::LEVEL_UNKNOWN;
        }
    }
    if (restrictedCategories().contains(category, Qt::CaseInsensitive)) {
        // std::max compares the enum's numbers, so the result depends on the order in which
        // AirspaceManager numbers its levels. A higher level from the ceiling is kept.
        level = std::max(level, static_cast<int>(AirspaceManager::LEVEL_RESTRICTED));
    }
    if (prohibitedCategories().contains(category, Qt::CaseInsensitive)) {
        level = AirspaceManager::LEVEL_PROHIBITED;
    }

    QString type;
    QString name;
    QString details;
    if (properties.contains(QStringLiteral("display"))) {
        const QJsonObject display = properties.value(QStringLiteral("display")).toObject();
        type = text(display, QStringLiteral("detailedCategory"));
        if (display.contains(QStringLiteral("title"))) {
            name = text(properties, QStringLiteral("name"));
        }
        if (display.contains(QStringLiteral("sections"))) {
            for (const QJsonValue& value : display.value(QStringLiteral("sections")).toArray()) {
                const QJsonObject section = value.toObject();
                // A section lacking either member is left out. The rest are joined in the
                // service's order with a blank line between them: titles A and B with texts x and
                // y give "A\nx\n\nB\ny".
                if (section.contains(QStringLiteral("displayTitle")) && section.contains(QStringLiteral("text"))) {
                    if (!details.isEmpty()) {
                        details += QStringLiteral("\n\n");
                    }
                    details += text(section, QStringLiteral("displayTitle")) + QLatin1Char('\n') + text(section, QStringLiteral("text"));
                }
            }
        }
    }
    // This only leaves a note in the log: the feature is still added, with the texts it has.
    if (type.isEmpty() || name.isEmpty()) {
        qCDebug(TarvexonAirspaceManagerLog) << "WARNING: Failure to extract verbose airspace data";
    }

    const QColor color = colourOf(properties, QStringLiteral("fillColor"), QStringLiteral("fillOpacity"));
    const QColor lineColor = colourOf(properties, QStringLiteral("strokeColor"), QStringLiteral("strokeOpacity"));
    const float lineWidth = static_cast<float>(numberOf(properties.value(QStringLiteral("strokeWidth"))));

    const QString geometryType = text(geometry, QStringLiteral("type"));
    const QJsonArray coordinates = geometry.value(QStringLiteral("coordinates")).toArray();
    QString vertexNote;
    if (geometryType == QLatin1String("Polygon")) {
        const QJsonArray outer = coordinates.at(0).toArray();
        const auto position = [](const QJsonValue& value) {
            const QJsonArray array = value.toArray();
            return QGeoCoordinate(array.at(1).toDouble(), array.at(0).toDouble());
        };
        // A ring counts as closed when its first and last positions match, as in [4,52], [5,52],
        // [5,53], [4,52]. An absent or empty outer ring counts as open and is skipped.
        const bool closed = !outer.isEmpty() && position(outer.first()) == position(outer.last());
        if (!closed) {
            qCDebug(TarvexonAirspaceManagerLog) << "skipping supposed polyline with length:" << outer.size();
            return;
        }
        // The closing position is part of the count: 3000 positions pass, 3001 are skipped while
        // the setting is on.
        if (setting(&TarvexonAirspaceSettings::ignoreComplexAirspaces) && outer.size() > 3000) {
            counts.complexPolygons++;
            return;
        }
        // The outer ring and its holes: a vehicle in a hole is outside the zone.
        _addPolygonToList(coordinates, id, color, lineColor, lineWidth, QString(), name, type, details, level);
        vertexNote = QStringLiteral(" Vertex Count: ") + QString::number(outer.size());
    } else if (geometryType == QLatin1String("Point")) {
        if (!geometry.contains(QStringLiteral("coordinates"))) {
            qCDebug(TarvexonAirspaceManagerLog) << "Point geometry has no coordinates property. skipping";
            return;
        }
        const QGeoCoordinate center(coordinates.at(1).toDouble(), coordinates.at(0).toDouble());
        const double radius = properties.contains(QStringLiteral("radius")) ? numberOf(properties.value(QStringLiteral("radius"))) : 0.0;
        // The negated comparison turns away NaN along with zero and negative radii; a missing
        // radius has become 0.0 above.
        if (!(radius > 0.0)) {
            qCDebug(TarvexonAirspaceManagerLog) << "skipping because radius is <=0." << category;
            return;
        }
        _circles.append(new AirspaceCircularRestriction(QGeoCircle(center, static_cast<float>(radius)), id, color, lineColor,
                                                        lineWidth, QString(), name, type, details, level));
        _airspaceIds.insert(id);
    } else if (geometryType == QLatin1String("MultiPolygon")) {
        // Each polygon becomes its own pair of records under the same id, so one id can stand for
        // several shapes. An entry that is no array is passed over and the others still count.
        for (const QJsonValue& polygonValue : coordinates) {
            if (!polygonValue.isArray()) {
                qCDebug(TarvexonAirspaceManagerLog) << "Invalid MultiPolygon format, expected an array of polygons";
                continue;
            }
            // One polygon: its outer ring and its holes.
            QJsonArray rings;
            for (const QJsonValue& ringValue : polygonValue.toArray()) {
                if (ringValue.isArray()) {
                    rings.append(ringValue);
                } else {
                    qCDebug(TarvexonAirspaceManagerLog) << "Invalid polygon format in MultiPolygon, expected an array of coordinates";
                }
            }
            if (!rings.isEmpty()) {
                _addPolygonToList(rings, id, color, lineColor, lineWidth, QString(), name, type, details, level);
            }
        }
    } else {
        // A feature without a geometry also ends here, its type being an empty text.
        qCDebug(TarvexonAirspaceManagerLog) << "Unsupported geometry type: " << geometryType << "ID:" << id
                                            << "Geometry Details:" << QJsonDocument(geometry).toJson(QJsonDocument::Compact);
        return;
    }
    qCDebug(TarvexonAirspaceManagerLog) << "Added airspace with ID:" << id << "Name: " << name << "Type:" << type
                                        << "RestrictionLvl:" << level << vertexNote;
}

// Stores one polygon twice, as the full record in _polygons and as the display copy in
// _dynamicPolygons. Both go in at the same end of their lists, so the two lists grow in step.
void TarvexonAirspaceRestrictionManager::_addPolygonToList(const QJsonArray& rings, QString id, QColor color,
                                                          QColor lineColor, float lineWidth, QString shapeInfo,
                                                          QString airspaceName, QString airspaceType,
                                                          QString airspaceDetails, int restrictionLevel)
{
    QList<QGeoCoordinate> path;
    if (!ringPath(rings.at(0).toArray(), &path)) {
        return;
    }
    QGeoPolygon polygon(path);
    for (int i = 1; i < rings.size(); ++i) {
        QList<QGeoCoordinate> hole;
        // One bad hole rejects the whole polygon before a record is created; leaving just the hole
        // out would stretch the zone over ground the service excludes.
        if (!ringPath(rings.at(i).toArray(), &hole)) {
            return;
        }
        polygon.addHole(hole);
    }
    auto* full = new AirspacePolygonRestriction(polygon, id, color, lineColor, lineWidth, shapeInfo, airspaceName,
                                                airspaceType, airspaceDetails, restrictionLevel);
    auto* display = new AirspacePolygonRestriction(polygon, id, color, lineColor, lineWidth, shapeInfo, airspaceName,
                                                   airspaceType, airspaceDetails, restrictionLevel);
    // Only the outer ring's size counts. Large polygons go to the front and others to the back: a
    // small S, then large L1 and L2, give L2, L1, S, so the large ones added here stand ahead of
    // the small ones.
    if (path.size() >= kLargePolygon) {
        _polygons.insert(0, full);
        _dynamicPolygons.insert(0, display);
    } else {
        _polygons.append(full);
        _dynamicPolygons.append(display);
    }
    _airspaceIds.insert(id);
}
