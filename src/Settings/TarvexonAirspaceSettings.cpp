/*
 * Binds the airspace settings to their stored group and registers the class for QML. The plain
 * settings get their accessors from a macro, while the API key has a hand-written one because it
 * needs a different fact class.
 */
#include "TarvexonAirspaceSettings.h"
#include "SecretSettingsFact.h"

#include <QtQml/QQmlEngine>

DECLARE_SETTINGGROUP(TarvexonAirspaceSettings, "TarvexonAirspace", "TarvexonAirspace")

TarvexonAirspaceSettings::TarvexonAirspaceSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(TarvexonAirspaceSettings);
}

DECLARE_SETTINGSFACT(TarvexonAirspaceSettings, enable)
DECLARE_SETTINGSFACT(TarvexonAirspaceSettings, loadFromScreen)
DECLARE_SETTINGSFACT(TarvexonAirspaceSettings, removeOnClick)
DECLARE_SETTINGSFACT(TarvexonAirspaceSettings, ignoreUpperAirspace)
DECLARE_SETTINGSFACT(TarvexonAirspaceSettings, ignoreGroundHazards)
DECLARE_SETTINGSFACT(TarvexonAirspaceSettings, ignoreComplexAirspaces)
DECLARE_SETTINGSFACT(TarvexonAirspaceSettings, serviceUrl)

DECLARE_SETTINGSFACT_NO_FUNC(TarvexonAirspaceSettings, apiKey)
{
    // Built on the first call and kept, so later callers share one fact and its change signals.
    if (!_apiKeyFact) {
        FactMetaData* metaData = _nameToMetaDataMap.value(QString(apiKeyName), nullptr);
        _apiKeyFact = metaData ? new SecretSettingsFact(QString(settingsGroup), metaData, this)
                               : _createSettingsFact(QString(apiKeyName));
    }
    return _apiKeyFact;
}
