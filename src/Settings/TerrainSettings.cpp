/*
 * Keeps the elevation providers consistent with what the user picked and with the offline tiles on
 * disk. The user's choice, the tile path and the tile set each raise a signal, and these signals
 * lead to _updatePrimaryProvider, which derives the primary provider. The fallback provider
 * remembers the last online choice and steps in when "Custom Elevation" is chosen but no usable
 * tile set is there. The constructor connects the signals first and repairs stored values
 * afterwards, so that the repairs run through the same path.
 */
#include "TerrainSettings.h"

#include "AppSettings.h"
#include "FactEnvironment.h"
#include "SettingsManager.h"

#include <QtQml/QQmlEngine>

ORV_LOGGING_CATEGORY(TerrainSettingsLog, "TerrainSettingsLog")

DECLARE_SETTINGGROUP(TerrainSettings, "Terrain", "Terrain")

const char* TerrainSettings::customElevationProvider    = "Custom Elevation";
// The two offline names are written to primaryProvider according to the format of the tile set.
// They are not part of userProviderList, where both are covered by the single entry "Custom
// Elevation".
const char* TerrainSettings::slippyRGBElevationProvider = "SlippyRGB Elevation";
const char* TerrainSettings::dtedElevationProvider      = "DTED Elevation";

TerrainSettings::TerrainSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    FactEnvironment* environment = FactEnvironment::instance();
    // The result may be null, so each later use of the tile set is guarded. Without a tile set,
    // "Custom Elevation" resolves to the fallback provider.
    _offlineTileSet = environment->createOfflineTileSet(OfflineTileSetSeam::Terrain, this);

    connect(offlineTilePath(), &Fact::rawValueChanged, this, &TerrainSettings::_checkTilePath);
    // Connected ahead of the next line, so listeners of userProviderChanged run before the primary
    // provider has been recalculated. They should not expect primaryProvider to match the new
    // choice yet.
    connect(userProvider(), &Fact::rawValueChanged, this, &TerrainSettings::userProviderChanged);
    connect(userProvider(), &Fact::rawValueChanged, this, [this]() { _updatePrimaryProvider(); });
    if (_offlineTileSet) {
        connect(_offlineTileSet, &OfflineTileSetSeam::tileSetChanged, this, [this]() { _updatePrimaryProvider(); });
    }
    SettingsManager* manager = environment->settingsManager();
    // The token is followed only if the application settings are already reachable when this group
    // is constructed.
    if (manager && manager->appSettings()) {
        connect(manager->appSettings()->mapboxToken(), &Fact::rawValueChanged, this, &TerrainSettings::_mapboxTokenChanged);
    }

    // A stored name may no longer be a known elevation provider. Both names are checked before
    // _fixUserProvider, which can copy the primary provider into the user's choice.
    if (!environment->isElevationProvider(_primaryProviderText())) {
        _resetToDefault(primaryProvider());
    }
    if (!environment->isElevationProvider(_fallbackProviderText())) {
        _resetToDefault(fallbackProvider());
    }
    _fixUserProvider();
    // Comes after the tileSetChanged connection, so a change reported by this first scan also
    // reaches _updatePrimaryProvider.
    _checkTilePath();
}

DECLARE_SETTINGSFACT(TerrainSettings, primaryProvider)
DECLARE_SETTINGSFACT(TerrainSettings, fallbackProvider)
DECLARE_SETTINGSFACT(TerrainSettings, offlineTilePath)
DECLARE_SETTINGSFACT(TerrainSettings, userProvider)

QStringList TerrainSettings::userProviderList() const
{
    return QStringList(QString(customElevationProvider)) + FactEnvironment::instance()->onlineElevationProviderList();
}

bool TerrainSettings::userSelectedOfflineProvider()
{
    return _userProviderText() == QLatin1String(customElevationProvider);
}

void TerrainSettings::_resetToDefault(Fact* fact)
{
    // A fact without a default keeps its value and only a warning is logged.
    if (fact->defaultValueAvailable()) {
        qCInfo(TerrainSettingsLog) << "Initialize" << fact->name() << "to" << fact->rawDefaultValue().toString();
        fact->setRawValue(fact->rawDefaultValue().toString());
    } else {
        qCWarning(TerrainSettingsLog) << "Missing default value for:" << fact->name();
    }
}

bool TerrainSettings::_offlineProviderSelected()
{
    return FactEnvironment::instance()->isOfflineProvider(_primaryProviderText());
}

void TerrainSettings::_fixUserProvider()
{
    // A valid choice is left alone. Otherwise it is rebuilt from the primary provider: an offline
    // one such as "DTED Elevation" cannot be shown in the list and becomes "Custom Elevation", an
    // online one is copied by name.
    if (!userProviderList().contains(_userProviderText())) {
        userProvider()->setRawValue(_offlineProviderSelected() ? QString(customElevationProvider) : _primaryProviderText());
    }
}

void TerrainSettings::_checkTilePath()
{
    qCInfo(TerrainSettingsLog) << "_checkTilePath: tile path:" << _offlineTilePathText();
    if (_offlineTileSet) {
        _offlineTileSet->update(_offlineTilePathText(), 12, true);
    }
}

void TerrainSettings::_updatePrimaryProvider()
{
    const QString user = _userProviderText();
    if (!userProviderList().contains(user)) {
        qCDebug(TerrainSettingsLog) << "_updatePrimaryProvider: Internal error, unknown provider" << user;
        _resetFacts();
        return;
    }
    // An online choice sets both providers. If the user picks online provider A and later "Custom
    // Elevation" with a valid DTED tile set, the primary becomes "DTED Elevation" while the
    // fallback stays A; if the tile set turns invalid, the last branch makes A the primary again.
    if (user != QLatin1String(customElevationProvider)) {
        primaryProvider()->setRawValue(user);
        fallbackProvider()->setRawValue(user);
    } else if (_offlineTileSet && _offlineTileSet->valid() && _offlineTileSet->datasetFormat() == OfflineTileSetSeam::SlippyMap) {
        primaryProvider()->setRawValue(QString(slippyRGBElevationProvider));
        qCInfo(TerrainSettingsLog) << "Primary provider set to SlippyRGB Elevation";
    } else if (_offlineTileSet && _offlineTileSet->valid() && _offlineTileSet->datasetFormat() == OfflineTileSetSeam::DTED) {
        primaryProvider()->setRawValue(QString(dtedElevationProvider));
        qCInfo(TerrainSettingsLog) << "Primary provider set to DTED Elevation";
    } else {
        qCDebug(TerrainSettingsLog) << "No offline dataset available";
        primaryProvider()->setRawValue(_fallbackProviderText());
    }
    qCDebug(TerrainSettingsLog) << "_updatePrimaryProvider: new provider:" << _primaryProviderText();
}

void TerrainSettings::_resetFacts()
{
    qCDebug(TerrainSettingsLog) << "_resetProviderFacts";
    primaryProvider()->setRawValue(primaryProvider()->rawDefaultValue().toString());
    fallbackProvider()->setRawValue(fallbackProvider()->rawDefaultValue().toString());
    offlineTilePath()->setRawValue(offlineTilePath()->rawDefaultValue().toString());
    // Has to follow the resets above, because it derives a missing user choice from the primary
    // provider.
    _fixUserProvider();
}

void TerrainSettings::_mapboxTokenChanged()
{
    qCDebug(TerrainSettingsLog) << "_mapboxTokenChanged:";
    SettingsManager* manager = FactEnvironment::instance()->settingsManager();
    // Only a token that has become empty matters here; entering or replacing a token leaves the
    // providers unchanged.
    if (manager && manager->appSettings() && manager->appSettings()->mapboxToken()->rawValue().toString().isEmpty()) {
        primaryProvider()->setRawValue(primaryProvider()->rawDefaultValue().toString());
    }
}
