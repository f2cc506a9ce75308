/*
 * Reads restriction zones from three JSON layouts into the common zone fields. Each parser first
 * checks the containers it needs and returns false, with a warning, when one is missing or has the
 * wrong type; optional members that are absent do not fail the feature. The German and Swiss
 * layouts keep their values under properties, the Cypriot one at the top level with the limits
 * inside the first volume. The Cypriot and Swiss parsers take the level from a restriction text,
 * the German one derives it from the altitude limits.
 */
#include "GeoJsonDialects.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include "GuidedActions/GuidedActionsLogging.h"

namespace {

const QString kGeometry = QStringLiteral("geometry");
const QString kProperties = QStringLiteral("properties");

// The restriction texts of the geographical zone format; exact and case-sensitive.
bool readRestriction(const QJsonObject& object, AirspaceManager::RestrictionLevel& level)
{
    const QJsonValue value = object.value(QStringLiteral("restriction"));
    // Absent, non-string and empty values are passed over silently; only a text that is there but
    // unknown is logged below.
    if (!value.isString() || value.toString().isEmpty()) {
        return false;
    }
    const QString text = value.toString();
    // The text is spelled with an S where the enum has a Z, so the two cannot be matched by name.
    if (text == QLatin1String("REQ_AUTHORISATION")) {
        level = AirspaceManager::LEVEL_REQ_AUTHORIZATION;
    } else if (text == QLatin1String("PROHIBITED")) {
        level = AirspaceManager::LEVEL_PROHIBITED;
    } else if (text == QLatin1String("CONDITIONAL")) {
        level = AirspaceManager::LEVEL_CONDITIONAL;
    } else if (text == QLatin1String("NO_RESTRICTION")) {
        level = AirspaceManager::LEVEL_NO_RESTRICTION;
    } else {
        // level is left untouched here, so the caller's earlier value stands.
        qCWarning(GeoJsonLog).noquote() << "Warning: Unrecognized restriction level. " << QStringLiteral("\"%1\"").arg(text);
        return false;
    }
    return true;
}

// The Swiss frame rule: AGL unless the member is a string other than exactly "AGL".
AltitudeFrame exactFrame(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // Case counts: "agl" gives MSL, while a missing key or a number gives AGL.
    if (!value.isString() || value.toString() == QLatin1String("AGL")) {
        return AltitudeFrame::AGL;
    }
    return AltitudeFrame::MSL;
}

} // namespace

bool GermanStyleFeature::parse(const QJsonObject& feature)
{
    if (!feature.value(kGeometry).isObject()) {
        qCWarning(GeoJsonLog) << "parse" << "failed to parse geometery object from feature";
        return false;
    }
    // Set before properties are checked, so a false return can leave this filled: use the fields
    // only after true.
    geometryObject = feature.value(kGeometry).toObject();
    if (!feature.value(kProperties).isObject()) {
        qCWarning(GeoJsonLog) << "parse" << "failed to parse properties";
        return false;
    }
    const QJsonObject properties = feature.value(kProperties).toObject();
    readText(properties, { QStringLiteral("id"), QStringLiteral("identifier"), QStringLiteral("external_reference") }, id);
    if (properties.contains(QStringLiteral("name"))) {
        const QJsonValue value = properties.value(QStringLiteral("name"));
        // A name may be a list, of which the first entry counts: ["North", "Nord"] gives "North".
        // An empty list or a number ends in the plain toString, which yields an empty string for
        // anything but a string.
        if (value.isArray() && !value.toArray().isEmpty()) {
            name = value.toArray().at(0).toString();
        } else {
            name = value.toString();
        }
    }
    readText(properties, { QStringLiteral("type"), QStringLiteral("type_code") }, typeCode);
    readText(properties, { QStringLiteral("fillColor") }, fillColor);
    readText(properties, { QStringLiteral("strokeColor") }, borderColor);
    // A number is required; an opacity written as text, such as "0.5", leaves the field as it was.
    if (properties.value(QStringLiteral("fillOpacity")).isDouble()) {
        fillOpacity = static_cast<float>(properties.value(QStringLiteral("fillOpacity")).toDouble());
    }
    // The 0 and the largest float passed for the two limits are the values the level test below
    // compares with, so change them together.
    lowerAltitude = getAltitudeInMeters(properties, QStringLiteral("lower_limit_altitude"),
                                        QStringLiteral("lower_limit_unit"), 0.0f);
    upperAltitude = getAltitudeInMeters(properties, QStringLiteral("upper_limit_altitude"),
                                        QStringLiteral("upper_limit_unit"), std::numeric_limits<float>::max());
    lowerAltitudeFrame = getAltitudeFrame(properties, QStringLiteral("lower_limit_alt_ref"));
    upperAltitudeFrame = getAltitudeFrame(properties, QStringLiteral("upper_limit_alt_ref"));
    // The comparison is exact: only a zone from 0 up to the largest float is prohibited. Limits of
    // 0 and 120, or of 50 and the largest float, give LEVEL_ALTITUDE.
    restrictionLevel = (upperAltitude == std::numeric_limits<float>::max() && lowerAltitude == 0.0f)
                           ? AirspaceManager::LEVEL_PROHIBITED
                           : AirspaceManager::LEVEL_ALTITUDE;
    return true;
}

bool CypriotStyleFeature::parse(const QJsonObject& feature)
{
    // Here geometry is an array of volumes, so a plain GeoJSON feature, whose geometry is an
    // object, is refused.
    if (!feature.value(kGeometry).isArray()) {
        qCWarning(GeoJsonLog) << "Warning: 'geometry' field is missing or not an array.";
        return false;
    }
    const QJsonArray volumes = feature.value(kGeometry).toArray();
    if (volumes.isEmpty() || !volumes.at(0).isObject()) {
        qCWarning(GeoJsonLog) << "Warning: 'geometry' array is empty or does not contain an object.";
        return false;
    }
    // Shape and limits both come from this first volume; later ones are not read.
    const QJsonObject volume = volumes.at(0).toObject();
    if (!volume.value(QStringLiteral("horizontalProjection")).isObject()) {
        qCWarning(GeoJsonLog) << "Warning: 'horizontalProjection' is missing or not an object.";
        return false;
    }
    geometryObject = volume.value(QStringLiteral("horizontalProjection")).toObject();
    lowerAltitude = getAltitudeInMeters(volume, QStringLiteral("lowerLimit"), QStringLiteral("uomDimensions"), 0.0f);
    upperAltitude = getAltitudeInMeters(volume, QStringLiteral("upperLimit"), QStringLiteral("uomDimensions"),
                                        std::numeric_limits<float>::max());
    lowerAltitudeFrame = getAltitudeFrame(volume, QStringLiteral("lowerVerticalReference"));
    upperAltitudeFrame = getAltitudeFrame(volume, QStringLiteral("upperVerticalReference"));

    readText(feature, { QStringLiteral("id"), QStringLiteral("identifier") }, id);
    readText(feature, { QStringLiteral("name") }, name);
    readText(feature, { QStringLiteral("type"), QStringLiteral("type_code") }, typeCode);
    // The result is not used: without a known restriction text the level keeps its value and the
    // feature still counts as read.
    readRestriction(feature, restrictionLevel);
    readText(feature, { QStringLiteral("message") }, details);

    const QJsonValue authorities = feature.value(QStringLiteral("zoneAuthority"));
    if (authorities.isArray()) {
        QStringList blocks;
        for (const QJsonValue& element : authorities.toArray()) {
            // An entry that is not an object is skipped; an object without any of the texts still
            // adds an empty block.
            if (!element.isObject()) {
                continue;
            }
            const QJsonObject entry = element.toObject();
            QString block;
            const std::pair<const char*, const char*> lines[] = {
                { "name", "Name: %1\n" },       { "email", "Email: %1\n" },
                { "phone", "Phone: %1\n" },     { "purpose", "Purpose: %1\n" },
                { "contactName", "Contact Name: %1\n" },
            };
            for (const auto& [key, format] : lines) {
                if (const std::optional<QString> text = getStringVal(entry, QString::fromLatin1(key))) {
                    block += QString::fromLatin1(format).arg(*text);
                }
            }
            blocks.append(block);
        }
        // Each line ends in its own newline, so two authorities are parted by two blank lines. An
        // empty array sets an empty text.
        authority = blocks.join(QStringLiteral("\n\n"));
    }
    return true;
}

bool SwissStyleFeature::parse(const QJsonObject& feature)
{
    if (!feature.value(kGeometry).isObject()) {
        qCWarning(GeoJsonLog) << "parse" << "failed to parse geometery object from feature";
        return false;
    }
    geometryObject = feature.value(kGeometry).toObject();
    if (!feature.value(kProperties).isObject()) {
        qCWarning(GeoJsonLog) << "parse" << "failed to parse properties";
        return false;
    }
    const QJsonObject properties = feature.value(kProperties).toObject();
    lowerAltitude = getAltitudeInMeters(properties, QStringLiteral("lowerLimit"), QStringLiteral("uomDimensions"), 0.0f);
    upperAltitude = getAltitudeInMeters(properties, QStringLiteral("upperLimit"), QStringLiteral("uomDimensions"),
                                        std::numeric_limits<float>::max());
    // exactFrame, not the getAltitudeFrame of the other two parsers, so any string but "AGL" means
    // MSL.
    lowerAltitudeFrame = exactFrame(properties, QStringLiteral("lowerVerticalReference"));
    upperAltitudeFrame = exactFrame(properties, QStringLiteral("upperVerticalReference"));
    readText(properties, { QStringLiteral("id"), QStringLiteral("identifier") }, id);
    readText(properties, { QStringLiteral("name") }, name);
    readText(properties, { QStringLiteral("type"), QStringLiteral("type_code") }, typeCode);
    readRestriction(properties, restrictionLevel);
    readText(properties, { QStringLiteral("message") }, details);
    readText(properties, { QStringLiteral("fill") }, fillColor);
    readText(properties, { QStringLiteral("stroke") }, borderColor);
    if (properties.value(QStringLiteral("fill-opacity")).isDouble()) {
        fillOpacity = static_cast<float>(properties.value(QStringLiteral("fill-opacity")).toDouble());
    }
    // authorityName is the gate: with an email or phone alone, nothing is added.
    if (const std::optional<QString> authorityName = getStringVal(properties, QStringLiteral("authorityName"))) {
        const std::pair<const char*, const char*> lines[] = {
            { "authorityName", "Autority Name: %1\n" }, { "email", "Email: %1\n" },
            { "phone", "Phone: %1\n" },                 { "siteUrl", "Website: %1\n" },
            { "contactName", "Contact Name: %1\n" },
        };
        for (const auto& [key, format] : lines) {
            if (const std::optional<QString> text = getStringVal(properties, QString::fromLatin1(key))) {
                // Appends, where the Cypriot parser assigns, so text already in authority stays in
                // front.
                authority += QString::fromLatin1(format).arg(*text);
            }
        }
    }
    return true;
}
