/*
 * Declares the settings group that the rest of the application, including QML, uses for general
 * options and for finding its folders. Settings are exposed as facts, while folders are worked out
 * from the savePath fact on each request rather than stored. QML reads folders and file extensions
 * as properties: the folder properties share one change signal, and the extensions are constant.
 * The static helpers convert vehicle types and prompt ids without needing an instance.
 */
#pragma once

#include "SettingsGroup.h"

#include <QtCore/QList>
#include <QtCore/QSet>

/// Application-wide settings, stored at the root of the settings file: the save
/// folder and its tree, file extensions, colour theme, language, offline-planning
/// defaults, access tokens and display switches.
class AppSettings : public SettingsGroup
{
    Q_OBJECT

    Q_PROPERTY(QString missionSavePath      READ missionSavePath     NOTIFY savePathsChanged)
    Q_PROPERTY(QString parameterSavePath    READ parameterSavePath   NOTIFY savePathsChanged)
    Q_PROPERTY(QString telemetrySavePath    READ telemetrySavePath   NOTIFY savePathsChanged)
    Q_PROPERTY(QString logSavePath          READ logSavePath         NOTIFY savePathsChanged)
    Q_PROPERTY(QString videoSavePath        READ videoSavePath       NOTIFY savePathsChanged)
    Q_PROPERTY(QString crashSavePath        READ crashSavePath       NOTIFY savePathsChanged)
    Q_PROPERTY(QString photoSavePath        READ photoSavePath       NOTIFY savePathsChanged)
    Q_PROPERTY(QString markersSavePath      READ markersSavePath     NOTIFY savePathsChanged)
    Q_PROPERTY(QString geoPdfTilesSavePath  READ geoPdfTilesSavePath NOTIFY savePathsChanged)
    Q_PROPERTY(QString mapTilesSavePath     READ mapTilesSavePath    NOTIFY savePathsChanged)

    Q_PROPERTY(QString planFileExtension READ _planFileExtensionText CONSTANT)
    Q_PROPERTY(QString missionFileExtension READ _missionFileExtensionText CONSTANT)
    Q_PROPERTY(QString waypointsFileExtension READ _waypointsFileExtensionText CONSTANT)
    Q_PROPERTY(QString parameterFileExtension READ _parameterFileExtensionText CONSTANT)
    Q_PROPERTY(QString telemetryFileExtension READ _telemetryFileExtensionText CONSTANT)
    Q_PROPERTY(QString kmlFileExtension READ _kmlFileExtensionText CONSTANT)
    Q_PROPERTY(QString shpFileExtension READ _shpFileExtensionText CONSTANT)
    Q_PROPERTY(QString logFileExtension READ _logFileExtensionText CONSTANT)

public:
    // Construction has visible effects: it sets the global theme, may write a default save folder
    // into the setting and tries to create that folder.
    explicit AppSettings(QObject* parent = nullptr);

    DEFINE_SETTING_NAME_GROUP()

    DEFINE_SETTINGFACT(offlineEditingFirmwareType)
    DEFINE_SETTINGFACT(offlineEditingVehicleType)
    DEFINE_SETTINGFACT(offlineEditingVehicleModelList)
    DEFINE_SETTINGFACT(offlineEditingVehicleModelIndex)
    DEFINE_SETTINGFACT(offlineEditingCruiseSpeed)
    DEFINE_SETTINGFACT(offlineEditingHoverSpeed)
    DEFINE_SETTINGFACT(offlineEditingAscentSpeed)
    DEFINE_SETTINGFACT(offlineEditingDescentSpeed)
    DEFINE_SETTINGFACT(batteryPercentRemainingAnnounce)
    DEFINE_SETTINGFACT(telemetrySave)
    DEFINE_SETTINGFACT(telemetrySaveNotArmed)
    DEFINE_SETTINGFACT(audioMuted)
    DEFINE_SETTINGFACT(enableWinchControl)
    DEFINE_SETTINGFACT(checkInternet)
    DEFINE_SETTINGFACT(dontOpenSoftwareUpdate)
    DEFINE_SETTINGFACT(enableMissionCloud)
    DEFINE_SETTINGFACT(useSKLProxyApp)
    DEFINE_SETTINGFACT(sklProxyAppUser)
    DEFINE_SETTINGFACT(sklProxyAppPassword)
    DEFINE_SETTINGFACT(appFontPointSize)
    DEFINE_SETTINGFACT(indoorPalette)
    DEFINE_SETTINGFACT(showLargeCompass)
    DEFINE_SETTINGFACT(savePath)
    DEFINE_SETTINGFACT(enforceChecklist)
    DEFINE_SETTINGFACT(skipDefaultPreflightChecklist)
    DEFINE_SETTINGFACT(openPreflightCheckList)
    DEFINE_SETTINGFACT(enforceGeoAwarenessData)
    DEFINE_SETTINGFACT(mapboxToken)
    DEFINE_SETTINGFACT(esriToken)
    DEFINE_SETTINGFACT(defaultFirmwareType)
    DEFINE_SETTINGFACT(gstDebugLevel)
    DEFINE_SETTINGFACT(followTarget)
    DEFINE_SETTINGFACT(language)
    DEFINE_SETTINGFACT(disableAllPersistence)
    DEFINE_SETTINGFACT(useConnectionManager)
    DEFINE_SETTINGFACT(saveCsvTelemetry)
    DEFINE_SETTINGFACT(showDetailedBatteryInfo)
    DEFINE_SETTINGFACT(firstRunPromptIdsShown)
    DEFINE_SETTINGFACT(forwardMavlink)
    DEFINE_SETTINGFACT(forwardMavlinkHostName)
    DEFINE_SETTINGFACT(defaultAltitudeType)
    DEFINE_SETTINGFACT(showCameraProjection)
    DEFINE_SETTINGFACT(showMarkersInVideo)
    DEFINE_SETTINGFACT(downloadNewPhotosOnly)
    DEFINE_SETTINGFACT(useFixedGCSPosition)
    DEFINE_SETTINGFACT(fixedGCSPositionLatitude)
    DEFINE_SETTINGFACT(fixedGCSPositionLongitude)
    DEFINE_SETTINGFACT(fixedGCSPositionAltitude)
    DEFINE_SETTINGFACT(enableAntiAliasing)
    DEFINE_SETTINGFACT(antiAliasingSamples)
    DEFINE_SETTINGFACT(showDistanceSensorApp)
    DEFINE_SETTINGFACT(enableAirspaceManagement)
    DEFINE_SETTINGFACT(enableKBFlightControl)
    DEFINE_SETTINGFACT(enablePIPControl)
    DEFINE_SETTINGFACT(showBreadCrumbs)
    DEFINE_SETTINGFACT(apmStartMavlinkStreams)

    // Declared in the resource without an accessor in this group.
    static const char* userBrandImageIndoorName;
    static const char* userBrandImageOutdoorName;

    // These getters are not const because they do work: each one checks the save folder, creates
    // the subfolder if it is missing and may log a warning. An empty string means that no folder
    // could be provided.
    QString missionSavePath();
    QString parameterSavePath();
    QString telemetrySavePath();
    QString logSavePath();
    QString videoSavePath();
    QString crashSavePath();
    QString photoSavePath();
    // Lies inside the photo folder, so a recursive scan of photoSavePath() also finds these files.
    QString gcsPhotoSavePath();
    QString resourcesSavePath();
    QString markersSavePath();
    QString mapTilesSavePath();
    QString geoPdfTilesSavePath();
    QString softwareUpdatesPath();
    QString serviceBulletinsPath();
    QString vehicleInfoPath();
    QString paramCachePath();
    QString takPath();

    // A save folder that cannot be used (none set, a file, one that cannot be
    // made, or one this user may not write in) would leave the application log
    // unwritten and telemetry unsaved: the folders above are then made in a
    // private folder of the user's own instead, until the setting changes. The
    // setting itself is kept.
    static QString fallbackSavePath();
    // Why the save folder cannot be used; empty when it can.
    QString saveFolderProblem();
    // The save folder the folders above are made in: the setting's, or the
    // fallback while the setting's cannot be used; empty when neither can.
    QString usableSavePath();

    // Adds the id to the stored list if it is not there yet; calling it again with the same id has
    // no further effect.
    Q_INVOKABLE void firstRunPromptIdsMarkIdAsShown(int id);

    // Q_PROPERTY needs a member to read from, and these wrap the static C strings as QString for
    // QML. An extension added for QML needs the constant, a wrapper here and a property above.
    QString _planFileExtensionText() const { return QString(planFileExtension); }
    QString _missionFileExtensionText() const { return QString(missionFileExtension); }
    QString _waypointsFileExtensionText() const { return QString(waypointsFileExtension); }
    QString _parameterFileExtensionText() const { return QString(parameterFileExtension); }
    QString _telemetryFileExtensionText() const { return QString(telemetryFileExtension); }
    QString _kmlFileExtensionText() const { return QString(kmlFileExtension); }
    QString _shpFileExtensionText() const { return QString(shpFileExtension); }
    QString _logFileExtensionText() const { return QString(logFileExtension); }


    // Returns the type unchanged if offline planning distinguishes it, otherwise 0.
    static int offlineEditingFirmwareTypeFromFirmwareType(int firmwareType);
    // Maps many vehicle types to a few representatives, so the result may differ from the
    // argument: 13 gives 2, and 22 gives 20. It cannot be used to recover the original type.
    static int offlineEditingVehicleTypeFromVehicleType(int vehicleType);
    // Parses the comma-separated text of the firstRunPromptIdsShown setting, keeping the order and
    // any duplicates.
    static QList<int> firstRunPromptsIdsVariantToList(const QVariant& firstRunPromptIds);
    // Produces the text form that firstRunPromptsIdsVariantToList() reads back.
    static QVariant firstRunPromptsIdsListToVariant(const QList<int>& rgIds);
    /// The stored language, read straight from the settings file (0 when absent).
    static int _languageID();

    // Initialized from string literals at compile time, so these can be read even while other
    // static objects are still being constructed.
    static const char* planFileExtension;
    static const char* missionFileExtension;
    static const char* waypointsFileExtension;
    static const char* parameterFileExtension;
    static const char* telemetryFileExtension;
    static const char* kmlFileExtension;
    static const char* shpFileExtension;
    static const char* logFileExtension;
    static const char* sklLogFileExtension;
    static const char* garminGPXFileExtension;

    // Single folder names, not paths. Use the matching getter to obtain a full path, since it also
    // handles the fallback and creates the folder.
    static const char* missionDirectory;
    static const char* parameterDirectory;
    static const char* telemetryDirectory;
    static const char* logDirectory;
    static const char* videoDirectory;
    static const char* crashDirectory;
    static const char* photoDirectory;
    static const char* gcsPhotoDirectory;
    static const char* resourcesDirectory;
    static const char* markersDirectory;
    static const char* mapTilesDirectory;
    static const char* geoPdfDirectory;
    static const char* softwareUpdateDirectory;
    static const char* serviceBulletinsDirectory;
    static const char* vehicleInfoDirectory;
    static const char* paramCacheDirectory;
    static const char* takDirectory;

signals:
    // Connected to changes of the savePath setting. A switch to or from the fallback caused by the
    // disk, such as a folder losing its write permission, does not emit it, so a bound QML
    // property can keep the earlier path until the setting changes.
    void savePathsChanged();

private slots:
    // Reapplies the theme from the current value; connected when the indoorPalette fact is first
    // created, which the constructor brings about.
    void _indoorPaletteChanged();
    // Runs once during construction and again on each change of the save folder. It resets the
    // warnings and tries to create the main folder; subfolders wait until they are requested.
    void _checkSavePathDirectories();
    void _languageChanged();

private:
    // Common path of all the folder getters: picks the usable base, then makes the named folder in
    // it. The name may contain a separator for a nested folder.
    QString _childSavePath(const QString& folderName);
    // The problem text and the path together decide whether a warning has been given, so the same
    // path can still be reported for a second problem.
    void _warnOnce(const QString& problem, const QString& path);
    // Used for tokens and the proxy password in place of the ordinary fact creation. The caller
    // stores the result, as each call creates a new fact.
    SettingsFact* _createSecretFact(const char* factName);

    // Keys of the warnings already given, each the problem text followed by the path. Emptied by
    // _checkSavePathDirectories(), so it covers one value of the setting at a time.
    QSet<QString> _savePathWarnings;
};
