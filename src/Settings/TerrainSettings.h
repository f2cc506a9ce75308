/*
 * Declares the elevation settings and the rules that tie them together. Of the four settings,
 * userProvider holds the choice made in the interface, while primaryProvider and fallbackProvider
 * are derived from it and from the state of the offline tile set. Code that wants to switch the
 * source should therefore write userProvider and let the private slots and helpers do the rest.
 */
#pragma once

#include "SettingsGroup.h"

#include "OfflineTileSetSeam.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(TerrainSettingsLog)

/// Where terrain elevation comes from: an online elevation provider or elevation
/// tiles in a local folder ("Custom Elevation").
class TerrainSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit TerrainSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(primaryProvider)
    DEFINE_SETTINGFACT(fallbackProvider)
    DEFINE_SETTINGFACT(offlineTilePath)
    DEFINE_SETTINGFACT(userProvider)

    Q_PROPERTY(QStringList userProviderList READ userProviderList CONSTANT)
    Q_PROPERTY(OfflineTileSetSeam* offlineTileSet READ offlineTileSet CONSTANT)
    Q_PROPERTY(bool userSelectedOfflineProvider READ userSelectedOfflineProvider NOTIFY userProviderChanged)

    QStringList userProviderList() const;
    bool userSelectedOfflineProvider();
    // Can be null, so callers must check it. The object is created with this group as its parent.
    OfflineTileSetSeam* offlineTileSet() const { return _offlineTileSet; }

    // These texts are stored as setting values and compared literally. Renaming this one would
    // make a stored choice unknown, and _fixUserProvider would then replace it.
    static const char* customElevationProvider;
    static const char* slippyRGBElevationProvider;
    static const char* dtedElevationProvider;

signals:
    void userProviderChanged();

private slots:
    void _checkTilePath();
    void _mapboxTokenChanged();

private:
    void _updatePrimaryProvider();
    void _resetFacts();
    bool _offlineProviderSelected();
    void _resetToDefault(Fact* fact);
    void _fixUserProvider();

    // The text helpers read the fact on each call, so they return the current value even in the
    // middle of an update.
    QString _primaryProviderText() { return primaryProvider()->rawValue().toString(); }
    QString _fallbackProviderText() { return fallbackProvider()->rawValue().toString(); }
    QString _offlineTilePathText() { return offlineTilePath()->rawValue().toString(); }
    QString _userProviderText() { return userProvider()->rawValue().toString(); }

    OfflineTileSetSeam* _offlineTileSet = nullptr;
};
