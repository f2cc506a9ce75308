/*
 * Keeps an app's settings in a hash keyed by name and converts them from and to JSON. The array
 * constructor takes in each entry, fromJsonArray only refreshes names already present, and
 * toJsonArray writes the whole set back. A lookup of a missing name ends in an error, a null
 * pointer or false, depending on the return type.
 */
#include "VehicleAppSettings.h"

namespace vehicle_apps {

namespace {

// A missing member, or one of another type such as the number 5, gives an empty string; nothing is
// converted.
QString textMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

util::Error notFound(const QString& name)
{
    util::Error error("Setting not found");
    error.withContext(name);
    return error;
}

} // namespace

VehicleAppSettings::Setting::Setting(const QJsonObject& object)
    : name(textMember(object, "name")), value(textMember(object, "value")), defaultValue(textMember(object, "value_default"))
{
}

QJsonObject VehicleAppSettings::Setting::toJson() const
{
    return QJsonObject{ { QStringLiteral("name"), name },
                        { QStringLiteral("value"), value },
                        { QStringLiteral("value_default"), defaultValue } };
}

VehicleAppSettings::VehicleAppSettings(const QJsonArray& array)
{
    for (const QJsonValue& element : array) {
        const Setting setting(element.toObject());
        // A repeated name overwrites the earlier entry, so the last one wins.
        _settings.insert(setting.name, setting);
    }
}

void VehicleAppSettings::fromJsonArray(const QJsonArray& array)
{
    for (const QJsonValue& element : array) {
        const Setting setting(element.toObject());
        auto it = _settings.find(setting.name);
        if (it != _settings.end()) {
            *it = setting;
        }
    }
}

QJsonArray VehicleAppSettings::toJsonArray() const
{
    QJsonArray array;
    // QHash has no fixed order, so the array may list the settings in another order than they were
    // received.
    for (const Setting& setting : _settings) {
        array.append(setting.toJson());
    }
    return array;
}

Result<const VehicleAppSettings::Setting*> VehicleAppSettings::getSetting(const QString& name) const
{
    auto it = _settings.constFind(name);
    if (it == _settings.constEnd()) {
        return tl::make_unexpected(notFound(name));
    }
    // Points into the hash, so it must not be used after the container is changed or destroyed.
    return &it.value();
}

VehicleAppSettings::Setting* VehicleAppSettings::getSetting(const QString& name)
{
    auto it = _settings.find(name);
    return it == _settings.end() ? nullptr : &it.value();
}

// Changes the value of a known setting and leaves its default alone; an unknown name is not added.
bool VehicleAppSettings::setSetting(const QString& name, const QString& value)
{
    Setting* setting = getSetting(name);
    if (!setting) {
        return false;
    }
    setting->value = value;
    return true;
}

bool VehicleAppSettings::setSetting(const Setting& setting)
{
    return setSetting(setting.name, setting.value);
}

Result<QString> VehicleAppSettings::getValue(const QString& name) const
{
    auto it = _settings.constFind(name);
    if (it == _settings.constEnd()) {
        return tl::make_unexpected(notFound(name));
    }
    return it->value;
}

Result<QString> VehicleAppSettings::getDefaultValue(const QString& name) const
{
    auto it = _settings.constFind(name);
    if (it == _settings.constEnd()) {
        return tl::make_unexpected(notFound(name));
    }
    return it->defaultValue;
}

} // namespace vehicle_apps
