#pragma once

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include "Utility/Result.h"

namespace vehicle_apps {

// The named text settings of one vehicle app, as the vehicle reports them in
// the app's "settings" array and as a settings update sends them back.
class VehicleAppSettings
{
public:
    struct Setting {
        Setting() = default;
        Setting(const QString& name, const QString& value, const QString& defaultValue)
            : name(name), value(value), defaultValue(defaultValue) {}
        explicit Setting(const QJsonObject& object);
        QJsonObject toJson() const;
        bool operator==(const Setting& other) const
        {
            return name == other.name && value == other.value && defaultValue == other.defaultValue;
        }
        bool operator!=(const Setting& other) const { return !(*this == other); }

        QString name;
        QString value;
        QString defaultValue;
    };

    VehicleAppSettings() = default;
    explicit VehicleAppSettings(const QJsonArray& array);

    // Replaces settings already known by name; unknown names are ignored.
    void fromJsonArray(const QJsonArray& array);
    QJsonArray toJsonArray() const;

    const QHash<QString, Setting>& getSettings() const { return _settings; }
    bool hasSetting(const QString& name) const { return _settings.contains(name); }
    Result<const Setting*> getSetting(const QString& name) const;
    Setting* getSetting(const QString& name);
    bool setSetting(const QString& name, const QString& value);
    bool setSetting(const Setting& setting);
    void addSetting(const Setting& setting) { _settings.insert(setting.name, setting); }
    Result<QString> getValue(const QString& name) const;
    Result<QString> getDefaultValue(const QString& name) const;

    bool operator==(const VehicleAppSettings& other) const { return _settings == other._settings; }
    bool operator!=(const VehicleAppSettings& other) const { return !(*this == other); }

private:
    QHash<QString, Setting> _settings;
};

} // namespace vehicle_apps
