#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class FactMetaData;
class SettingsManager;
class CredentialStore;
class OfflineTileSetSeam;

/// What the fact and settings layers need from the rest of the program: the
/// application object (unit-test mode, user messages, language), the core plugin
/// (setting defaults and visibility), the palette, the video manager and the map
/// engine. The program installs one implementation that forwards to the real
/// services; without one the defaults below apply, which match the build's core
/// plugin on a normal (non-Herelink) ground station and need no other service.
class FactEnvironment
{
public:
    virtual ~FactEnvironment();

    /// The installed environment, or the built-in default one. Never null.
    static FactEnvironment* instance();
    /// Installs an environment (not owned); nullptr restores the default one.
    static void install(FactEnvironment* environment);

    // ---- application object
    /// Whether the application object exists (messages are shown only then).
    virtual bool applicationExists() const;
    /// The application runs its built-in tests: no reboot notices, settings are
    /// neither read nor written.
    virtual bool runningUnitTests() const;
    virtual void showAppMessage(const QString& message, const QString& title);
    /// Takes back a message shown with showAppMessage that no longer holds: off the
    /// screen, or out of the messages still waiting to be shown.
    virtual void withdrawAppMessage(const QString& message);
    virtual QString applicationName() const;
    /// Applies the stored user-interface language.
    virtual void setLanguage();

    // ---- core plugin
    /// May adjust a setting's metadata before its fact reads the value; returns
    /// whether the setting is shown.
    virtual bool adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData);
    virtual bool overrideSettingsGroupVisibility(const QString& name);

    // ---- settings manager
    /// The settings manager of the program; by default the one most recently set up.
    virtual SettingsManager* settingsManager() const;
    /// The current value of the units setting for a FactMetaData::UnitTypes value.
    /// False when no units settings exist.
    virtual bool unitsSettingValue(int unitType, uint& value) const;

    // ---- palette
    /// Theme: 0 light, 1 dark.
    virtual void setGlobalTheme(int theme);

    // ---- video manager
    virtual bool videoAutoStreamConfigured() const;

    // ---- map engine
    virtual bool isElevationProvider(const QString& tileSource) const;
    virtual bool isOfflineProvider(const QString& tileSource) const;
    virtual QStringList onlineElevationProviderList() const;
    /// A scanner of a local tile folder; datasetType 0 imagery, 1 terrain. May be null.
    virtual OfflineTileSetSeam* createOfflineTileSet(int datasetType, QObject* parent);
    /// Starts a GeoPDF import on its own thread. Returns the importer, which the
    /// caller releases with deleteLater, or null when imports are not available.
    virtual QObject* startGeoPdfImport(const QString& inputFile, const QString& outputFolder,
                                       int minZoom, int maxZoom, std::function<void(double)> progress);

    // ---- secrets
    /// The protected store for users' secrets. Never null.
    virtual CredentialStore* credentialStore();
};
