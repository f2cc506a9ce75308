/*
 * Supplies the application-wide settings and turns the configured save folder into the folders
 * that files are written to. The constructor applies the theme, fills in a save folder if there is
 * none and connects the change handlers. After that, each folder getter goes through
 * _childSavePath() to usableSavePath(), which tests the configured folder with saveFolderProblem()
 * and turns to the private fallback if it fails. No result is cached, so a repaired folder is used
 * again on the next request. The set of warnings already given is shared by these steps and
 * emptied when the setting changes.
 */
#include "AppSettings.h"

#include "FactEnvironment.h"
#include "SecretSettingsFact.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtQml/QQmlEngine>

#include <sys/stat.h>
#include <unistd.h>

DECLARE_SETTINGGROUP(AppSettings, "App", "")

const char* AppSettings::userBrandImageIndoorName  = "userBrandImageIndoor";
const char* AppSettings::userBrandImageOutdoorName = "userBrandImageOutdoor";

// The extensions carry no leading dot; code that builds a file name from one has to add it.
const char* AppSettings::planFileExtension      = "plan";
const char* AppSettings::missionFileExtension   = "mission";
const char* AppSettings::waypointsFileExtension = "waypoints";
const char* AppSettings::parameterFileExtension = "params";
const char* AppSettings::telemetryFileExtension = "tlog";
const char* AppSettings::kmlFileExtension       = "kml";
const char* AppSettings::shpFileExtension       = "shp";
const char* AppSettings::logFileExtension       = "ulg";
const char* AppSettings::sklLogFileExtension    = "log";
const char* AppSettings::garminGPXFileExtension = "gpx";

// Folder names are relative to the folder returned by usableSavePath(). Renaming one leaves files
// already saved under the old name where they are, and the getters will no longer point to them.
const char* AppSettings::missionDirectory          = "Missions";
const char* AppSettings::parameterDirectory        = "Parameters";
const char* AppSettings::telemetryDirectory        = "Telemetry";
const char* AppSettings::logDirectory              = "Logs";
const char* AppSettings::videoDirectory            = "Video";
const char* AppSettings::crashDirectory            = "CrashLogs";
const char* AppSettings::photoDirectory            = "Photos";
// Used below the photo folder, not directly below the save folder; see gcsPhotoSavePath().
const char* AppSettings::gcsPhotoDirectory         = "Local";
// The leading dot hides this folder in ordinary Unix directory listings.
const char* AppSettings::resourcesDirectory        = ".Resources";
const char* AppSettings::markersDirectory          = "Markers";
const char* AppSettings::mapTilesDirectory         = "MapTiles";
const char* AppSettings::geoPdfDirectory           = "GeoPdfTiles";
const char* AppSettings::softwareUpdateDirectory   = "SoftwareUpdates";
const char* AppSettings::serviceBulletinsDirectory = "ServiceBulletins";
const char* AppSettings::vehicleInfoDirectory      = "VehicleInfo";
const char* AppSettings::paramCacheDirectory       = "ParamCache";
const char* AppSettings::takDirectory              = "TAK";

AppSettings::AppSettings(QObject* parent)
    : SettingsGroup(QString(name), QString(settingsGroup), parent)
{
    SETTINGS_GROUP_REGISTER_QML(AppSettings);

    // Colour theme from the stored palette choice.
    FactEnvironment::instance()->setGlobalTheme(indoorPalette()->rawValue().toBool() ? 1 : 0);

    // Default save folder on first start.
    Fact* savePathFact = savePath();
    // Both the value and the declared default must be empty, so a build whose metadata supplies a
    // default path keeps it. Otherwise the folder becomes the application's name inside the user's
    // documents folder.
    if (savePathFact->rawValue().toString().isEmpty() && savePathFact->rawDefaultValue().toString().isEmpty()) {
        const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        savePathFact->setRawValue(documents.filePath(QCoreApplication::applicationName()));
    }

    // Connected after the default has been written, so that first write does not run these
    // handlers; the direct call below does the initial folder check instead.
    connect(savePathFact, &Fact::rawValueChanged, this, &AppSettings::savePathsChanged);
    connect(savePathFact, &Fact::rawValueChanged, this, &AppSettings::_checkSavePathDirectories);
    _checkSavePathDirectories();

    connect(language(), &Fact::rawValueChanged, this, &AppSettings::_languageChanged);
}

// A setting that needs nothing beyond creation uses this macro, paired with DEFINE_SETTINGFACT in
// the header. One that needs its own creation step uses the NO_FUNC form with a handwritten body,
// as further down.
DECLARE_SETTINGSFACT(AppSettings, offlineEditingFirmwareType)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingVehicleType)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingVehicleModelList)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingVehicleModelIndex)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingCruiseSpeed)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingHoverSpeed)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingAscentSpeed)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingDescentSpeed)
DECLARE_SETTINGSFACT(AppSettings, batteryPercentRemainingAnnounce)
DECLARE_SETTINGSFACT(AppSettings, telemetrySave)
DECLARE_SETTINGSFACT(AppSettings, telemetrySaveNotArmed)
DECLARE_SETTINGSFACT(AppSettings, audioMuted)
DECLARE_SETTINGSFACT(AppSettings, enableWinchControl)
DECLARE_SETTINGSFACT(AppSettings, checkInternet)
DECLARE_SETTINGSFACT(AppSettings, dontOpenSoftwareUpdate)
DECLARE_SETTINGSFACT(AppSettings, enableMissionCloud)
DECLARE_SETTINGSFACT(AppSettings, useSKLProxyApp)
DECLARE_SETTINGSFACT(AppSettings, sklProxyAppUser)
DECLARE_SETTINGSFACT(AppSettings, appFontPointSize)
DECLARE_SETTINGSFACT(AppSettings, showLargeCompass)
DECLARE_SETTINGSFACT(AppSettings, savePath)
DECLARE_SETTINGSFACT(AppSettings, enforceChecklist)
DECLARE_SETTINGSFACT(AppSettings, skipDefaultPreflightChecklist)
DECLARE_SETTINGSFACT(AppSettings, openPreflightCheckList)
DECLARE_SETTINGSFACT(AppSettings, enforceGeoAwarenessData)
DECLARE_SETTINGSFACT(AppSettings, defaultFirmwareType)
DECLARE_SETTINGSFACT(AppSettings, gstDebugLevel)
DECLARE_SETTINGSFACT(AppSettings, followTarget)
DECLARE_SETTINGSFACT(AppSettings, language)
DECLARE_SETTINGSFACT(AppSettings, disableAllPersistence)
DECLARE_SETTINGSFACT(AppSettings, useConnectionManager)
DECLARE_SETTINGSFACT(AppSettings, saveCsvTelemetry)
DECLARE_SETTINGSFACT(AppSettings, showDetailedBatteryInfo)
DECLARE_SETTINGSFACT(AppSettings, firstRunPromptIdsShown)
DECLARE_SETTINGSFACT(AppSettings, forwardMavlink)
DECLARE_SETTINGSFACT(AppSettings, forwardMavlinkHostName)
DECLARE_SETTINGSFACT(AppSettings, defaultAltitudeType)
DECLARE_SETTINGSFACT(AppSettings, showCameraProjection)
DECLARE_SETTINGSFACT(AppSettings, showMarkersInVideo)
DECLARE_SETTINGSFACT(AppSettings, downloadNewPhotosOnly)
DECLARE_SETTINGSFACT(AppSettings, useFixedGCSPosition)
DECLARE_SETTINGSFACT(AppSettings, fixedGCSPositionLatitude)
DECLARE_SETTINGSFACT(AppSettings, fixedGCSPositionLongitude)
DECLARE_SETTINGSFACT(AppSettings, fixedGCSPositionAltitude)
DECLARE_SETTINGSFACT(AppSettings, enableAntiAliasing)
DECLARE_SETTINGSFACT(AppSettings, antiAliasingSamples)
DECLARE_SETTINGSFACT(AppSettings, showDistanceSensorApp)
DECLARE_SETTINGSFACT(AppSettings, enableAirspaceManagement)
DECLARE_SETTINGSFACT(AppSettings, enableKBFlightControl)
DECLARE_SETTINGSFACT(AppSettings, enablePIPControl)
DECLARE_SETTINGSFACT(AppSettings, showBreadCrumbs)
DECLARE_SETTINGSFACT(AppSettings, apmStartMavlinkStreams)

DECLARE_SETTINGSFACT_NO_FUNC(AppSettings, indoorPalette)
{
    // The fact is created on the first call and the same one is returned afterwards. Connecting
    // inside this block keeps the handler from being attached again on every access, which would
    // set the theme several times per change.
    if (!_indoorPaletteFact) {
        _indoorPaletteFact = _createSettingsFact(indoorPaletteName);
        connect(_indoorPaletteFact, &Fact::rawValueChanged, this, &AppSettings::_indoorPaletteChanged);
    }
    return _indoorPaletteFact;
}

SettingsFact* AppSettings::_createSecretFact(const char* factName)
{
    // Looks up the metadata first because SecretSettingsFact is constructed from it; a name
    // without metadata takes the ordinary creation path instead.
    FactMetaData* metaData = _nameToMetaDataMap.value(QString(factName), nullptr);
    if (!metaData) {
        // Same rule as every other setting: the resource must declare it.
        return _createSettingsFact(QString(factName));
    }
    return new SecretSettingsFact(QString(settingsGroup), metaData, this);
}

DECLARE_SETTINGSFACT_NO_FUNC(AppSettings, mapboxToken)
{
    // The secret accessors differ from the macro-made ones in calling _createSecretFact();
    // changing this back to the ordinary macro would give the token a plain SettingsFact.
    if (!_mapboxTokenFact) {
        _mapboxTokenFact = _createSecretFact(mapboxTokenName);
    }
    return _mapboxTokenFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(AppSettings, esriToken)
{
    if (!_esriTokenFact) {
        _esriTokenFact = _createSecretFact(esriTokenName);
    }
    return _esriTokenFact;
}

DECLARE_SETTINGSFACT_NO_FUNC(AppSettings, sklProxyAppPassword)
{
    if (!_sklProxyAppPasswordFact) {
        _sklProxyAppPasswordFact = _createSecretFact(sklProxyAppPasswordName);
    }
    return _sklProxyAppPasswordFact;
}

void AppSettings::_indoorPaletteChanged()
{
    // Has to use the same mapping as the constructor, true to 1 and false to 0, or the theme would
    // differ between a restart and a live change.
    FactEnvironment::instance()->setGlobalTheme(indoorPalette()->rawValue().toBool() ? 1 : 0);
}

void AppSettings::_checkSavePathDirectories()
{
    // Forgetting the earlier warnings lets a problem be reported again after the setting changes,
    // even for a path that was warned about before.
    _savePathWarnings.clear();
    const QString path = savePath()->rawValue().toString();
    // An empty path must stop here, since QDir treats it as the current directory.
    if (path.isEmpty()) {
        return;
    }
    const QDir saveDir(path);
    if (!saveDir.exists()) {
        // The result is not needed here: saveFolderProblem() tries again whenever a folder is
        // requested and reports the failure.
        QDir().mkpath(saveDir.absolutePath());
    }
}

void AppSettings::_languageChanged()
{
    FactEnvironment::instance()->setLanguage();
}

QString AppSettings::fallbackSavePath()
{
    // Only builds the path. The folder itself is made and checked by usableSavePath() when it is
    // needed.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("FallbackSaveFolder"));
}

QString AppSettings::saveFolderProblem()
{
    // The tests run from the simplest cause to the last, and the first failure supplies the text.
    // This is more than a query: a missing folder is created along the way, so calling it can
    // change the disk.
    const QString path = savePath()->rawValue().toString();
    if (path.isEmpty()) {
        return tr("no save folder is set");
    }
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        return tr("it is a file, not a folder");
    }
    if (!info.exists() && !QDir().mkpath(info.absoluteFilePath())) {
        return tr("it does not exist and cannot be created");
    }
    // Creating an entry in a directory takes both write and search permission, hence W_OK together
    // with X_OK. The earlier steps only show that the folder exists.
    if (::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) != 0) {
        return tr("this user may not write in it");
    }
    return QString();
}

namespace {

// The fallback folder is the user's alone: a directory (not a link) of the user's
// own that nobody else may enter. One made by somebody else is not used.
bool makePrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Parent folders are made with ordinary permissions; only the last component is made private.
    // The result of mkdir() is not tested because an existing folder is acceptable, and the
    // lstat() check below decides in either case.
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::mkdir(name.constData(), 0700);
    struct stat info;
    // lstat() looks at the name itself, so a symbolic link fails S_ISDIR even when it points to a
    // directory. A stat() here would follow the link and accept its target.
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    // The mask 077 picks out the group and other permission bits. A folder with mode 0755 leaves
    // 055, so it is tightened to 0700; one with mode 0700 leaves 0 and needs no chmod(). If
    // tightening fails, the folder is refused.
    return (info.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}

} // namespace

QString AppSettings::usableSavePath()
{
    const QString configured = savePath()->rawValue().toString();
    // Evaluated on every call, so the result can move between the configured folder and the
    // fallback as the disk changes, without any change of the setting.
    const QString problem = saveFolderProblem();
    if (problem.isEmpty()) {
        return configured;
    }
    const QString fallback = fallbackSavePath();
    // An empty result tells callers that there is nowhere to write; the setting keeps its value
    // either way.
    if (!makePrivateFolder(fallback)) {
        _warnOnce(QStringLiteral("Base save path is empty or does not exist:"), configured);
        _warnOnce(QStringLiteral("Fallback save folder cannot be used:"), fallback);
        return QString();
    }
    // The reason and the fallback path are part of the text and so of the warning's key: the same
    // folder failing for a different reason is reported anew.
    _warnOnce(QStringLiteral("Save folder cannot be used (%1), files are saved in %2 instead:").arg(problem, fallback),
              configured);
    return fallback;
}

QString AppSettings::_childSavePath(const QString& folderName)
{
    const QString base = usableSavePath();
    const QDir baseDir(base);
    // Without this return the subfolder would be created in the current directory, because a QDir
    // made from an empty string refers to it.
    if (base.isEmpty()) {
        return QString();
    }
    const QString fullPath = baseDir.filePath(folderName);
    // mkpath() also creates intermediate levels, which the nested photo folder relies on.
    if (QDir(fullPath).exists() || baseDir.mkpath(folderName)) {
        return fullPath;
    }
    _warnOnce(QStringLiteral("Failed to create subdirectory:"), fullPath);
    return QString();
}

void AppSettings::_warnOnce(const QString& problem, const QString& path)
{
    // The folders are asked for all the time (every log line, every save): an
    // unusable save folder is reported once per path until the setting changes.
    const QString key = problem + path;
    if (_savePathWarnings.contains(key)) {
        return;
    }
    // Recorded before the message is written, so a message handler that asks for a save folder
    // while handling this warning finds the key and does not warn again.
    _savePathWarnings.insert(key);
    // Held in a variable so that the text and the path form one message, which is sent when the
    // object is destroyed at the end of the function.
    QDebug warning = qWarning();
    warning.noquote() << problem;
    warning.quote() << path;
}

// Each getter may create its folder and may return an empty string, so callers have to test the
// result before adding a file name to it.
QString AppSettings::missionSavePath()      { return _childSavePath(QString(missionDirectory)); }
QString AppSettings::parameterSavePath()    { return _childSavePath(QString(parameterDirectory)); }
QString AppSettings::telemetrySavePath()    { return _childSavePath(QString(telemetryDirectory)); }
QString AppSettings::logSavePath()          { return _childSavePath(QString(logDirectory)); }
QString AppSettings::videoSavePath()        { return _childSavePath(QString(videoDirectory)); }
QString AppSettings::crashSavePath()        { return _childSavePath(QString(crashDirectory)); }
QString AppSettings::photoSavePath()        { return _childSavePath(QString(photoDirectory)); }
// Joins two names into one relative path, such as Photos/Local, and both levels are created if
// missing.
QString AppSettings::gcsPhotoSavePath()     { return _childSavePath(QString(photoDirectory) + QDir::separator() + QString(gcsPhotoDirectory)); }
QString AppSettings::resourcesSavePath()    { return _childSavePath(QString(resourcesDirectory)); }
QString AppSettings::markersSavePath()      { return _childSavePath(QString(markersDirectory)); }
QString AppSettings::mapTilesSavePath()     { return _childSavePath(QString(mapTilesDirectory)); }
QString AppSettings::geoPdfTilesSavePath()  { return _childSavePath(QString(geoPdfDirectory)); }
QString AppSettings::softwareUpdatesPath()  { return _childSavePath(QString(softwareUpdateDirectory)); }
QString AppSettings::serviceBulletinsPath() { return _childSavePath(QString(serviceBulletinsDirectory)); }
QString AppSettings::vehicleInfoPath()      { return _childSavePath(QString(vehicleInfoDirectory)); }
QString AppSettings::paramCachePath()       { return _childSavePath(QString(paramCacheDirectory)); }
QString AppSettings::takPath()              { return _childSavePath(QString(takDirectory)); }

int AppSettings::offlineEditingFirmwareTypeFromFirmwareType(int firmwareType)
{
    // 12: PX4, 3: ArduPilot; everything else plans as a generic autopilot.
    if (firmwareType == 12 || firmwareType == 3) {
        return firmwareType;
    }
    return 0;
}

// Reduces a vehicle type to the class used for offline planning. Rover, boat and submarine stay
// distinct, and the remaining types are sorted by the tests after the switch.
int AppSettings::offlineEditingVehicleTypeFromVehicleType(int vehicleType)
{
    // Vehicle classes of the MAV_TYPE values.
    switch (vehicleType) {
    case 10: // MAV_TYPE_GROUND_ROVER
        return 10;
    case 11: // MAV_TYPE_SURFACE_BOAT
        return 11;
    case 12: // MAV_TYPE_SUBMARINE
        return 12;
    default:
        break;
    }
    // The whole range collapses to one value: 19 and 25 both give 20.
    if (vehicleType >= 19 && vehicleType <= 25) { // the VTOL types
        return 20;
    }
    if (vehicleType == 1) { // MAV_TYPE_FIXED_WING
        return 1;
    }
    // Everything left counts as a multirotor, represented by 2, the quadrotor type. A hexarotor,
    // 13, ends up here, and so does an unknown or generic type.
    return 2;
}

QList<int> AppSettings::firstRunPromptsIdsVariantToList(const QVariant& firstRunPromptIds)
{
    QList<int> rgIds;
    // Skipping empty parts makes an empty setting give an empty list; otherwise it would yield one
    // empty part, read as id 0. For example, "1,,3" gives 1 and 3. A part that is not a number
    // becomes 0.
    const QStringList strIdList = firstRunPromptIds.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& strId : strIdList) {
        rgIds.append(strId.toInt());
    }
    return rgIds;
}

// The reverse of firstRunPromptsIdsVariantToList(): 1 and 3 become "1,3", and an empty list
// becomes an empty text. Both functions must keep the same separator.
QVariant AppSettings::firstRunPromptsIdsListToVariant(const QList<int>& rgIds)
{
    QStringList strList;
    for (int id : rgIds) {
        strList.append(QString::number(id));
    }
    return QVariant(strList.join(QLatin1Char(',')));
}

void AppSettings::firstRunPromptIdsMarkIdAsShown(int id)
{
    QList<int> rgIds = firstRunPromptsIdsVariantToList(firstRunPromptIdsShown()->rawValue());
    // An id already present causes no write. With "1,3" stored, marking 5 stores "1,3,5", while
    // marking 3 leaves the setting untouched.
    if (!rgIds.contains(id)) {
        rgIds.append(id);
        firstRunPromptIdsShown()->setRawValue(firstRunPromptsIdsListToVariant(rgIds));
    }
}

int AppSettings::_languageID()
{
    // Reads the value without creating an AppSettings object. A default QSettings finds its
    // storage through the application's organization and application names, so those must be set
    // beforehand. A stored value that is not a number also gives 0.
    QSettings settings;
    return settings.value(QString(languageName), 0).toInt();
}
