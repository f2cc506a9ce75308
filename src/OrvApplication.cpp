/*
 * Starts the program and holds what lives as long as it does. The constructor runs a fixed
 * sequence: environments and watchdog, command line, names, permission check, settings file,
 * language, video, then the toolbox and the links to its managers. Later steps rely on earlier
 * ones, since the settings path needs the names and the managers need clean settings. A failed
 * permission check ends the sequence early with an error window in place of the toolbox.
 * Afterwards the object relays RTK station data into facts, times the event loop and switches the
 * language on request.
 */
#include "OrvApplication.h"

#include "GPS/GPSManager.h"
#include "VehicleFactGroups.h"
#include "Utility/FileUtils.h"

#include "AppMessages.h"
#include "AppSettings.h"
#include "CmdLineOptParser.h"
#include "JsonHelper.h"
#include "SettingsManager.h"
#include "ParameterCache.h"
#include "OrvCorePlugin.h"
#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"
#include "VideoReceiver.h"
#include "Fact.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QNetworkProxyFactory>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimeZone>
#include <QUuid>

#include "ConnectionManager/QConnectionManager.h"

#include <chrono>

#include <malloc.h>
#include <unistd.h>

// Set in the constructor and cleared in the destructor, so orvApp() is null outside that span and
// callers have to check it.
OrvApplication* OrvApplication::_app = nullptr;

// These texts are the keys in stored settings files. Changing the version key would make an older
// file look as if it had no version, and it would then skip the version check; changing the
// machine key would give the machine a new id.
const char* OrvApplication::_settingsVersionKey = "SettingsVersion";
const char* OrvApplication::_deleteAllSettingsKey = "DeleteAllSettingsNextBoot";
const char* OrvApplication::_kMachineUniqueIdKey = "MachineUuid";

namespace {
// Steady clock: a wall-clock step (NTP, manual change) must not look like a stalled loop.
std::chrono::steady_clock::time_point lastWatchdogTime;
// False until the event loop's first turn.
bool watchdogLoopRunning = false;
// Together these allow 133 ms between two ticks: a gap of 133 is 100 overdue and stays silent, a
// gap of 134 is reported.
constexpr int kWatchdogIntervalMs = 33;
constexpr int kWatchdogToleranceMs = 100;

} // namespace

// Has to stay at global scope: Q_INIT_RESOURCE declares a global function and does not work inside
// a namespace, not even the unnamed one above.
static void initAppResources()
{
    // The shell's resources live in a static library; pull them in explicitly so
    // every program and test that links the library has them.
    Q_INIT_RESOURCE(skyloom_shell_qml);
    Q_INIT_RESOURCE(skyloom_shell_resources);
    Q_INIT_RESOURCE(skyloom_screens_qml);
    Q_INIT_RESOURCE(guided_actions_map_qml);
    Q_INIT_RESOURCE(OrvFonts);
    // The value grids' controls and icons, which the Values page uses.
    Q_INIT_RESOURCE(QmlControls);
    Q_INIT_RESOURCE(InstrumentValueIcons);
}

OrvApplication* orvApp()
{
    return OrvApplication::_app;
}

OrvApplication::OrvApplication(int& argc, char* argv[])
    : QApplication(argc, argv)
{
    // Small freed blocks go back to the heap as they are freed instead of collecting in
    // the allocator's fast bins: a large plan let go frees millions of them, and merging
    // them all at the next large allocation held the GUI thread for hundreds of ms.
    mallopt(M_MXFAST, 0);
    // Comes before the environments are installed, because their methods reach the program through
    // orvApp().
    _app = this;
    FactEnvironment::install(&_factEnvironment);
    // The environment is a member of this object, so the model holds a borrowed pointer that the
    // destructor has to take back.
    if (AppLogModel* logModel = AppMessages::getModel()) {
        logModel->setEnvironment(&_logEnvironment);
    }
    _msecsElapsedTime.start();
    lastWatchdogTime = std::chrono::steady_clock::now();
    initAppResources();

    connect(&_telemetryLogSaver, &OrvTelemetryLogSaver::saveFailed, this, [this](const QString& message) { showAppMessage(message); });

    _watchdogTimer = new QTimer(this);
    _watchdogTimer->setInterval(kWatchdogIntervalMs);
    connect(_watchdogTimer, &QTimer::timeout, this, &OrvApplication::_watchdogTick);
    _watchdogTimer->start();

    // Network requests follow the proxy of the system from here on, so this precedes the managers
    // that make them.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    bool loggingOption = false;
    // Each row ties an option to its flag and, for --logging, to the string that takes its text.
    // Parsing has to precede the settings reset and the cache removal below, which read these
    // flags.
    CmdLineOpt_t rgCmdLineOptions[] = {
        { "--clear-settings", &_clearSettingsOption, nullptr },
        { "--clear-cache",    &_clearCacheOption,    nullptr },
        { "--logging",        &loggingOption,        &_loggingOptions },
        { "--fake-mobile",    &_fakeMobile,          nullptr },
    };
    ParseCmdLineOptions(argc, argv, rgCmdLineOptions, sizeof(rgCmdLineOptions) / sizeof(rgCmdLineOptions[0]), false);
    // The text counts only together with its option; otherwise the category register further down
    // gets an empty string.
    if (!loggingOption) {
        _loggingOptions.clear();
    }

    // One start of the timer gives one display, a second later. As a running QTimer begins anew
    // when started again, a quick series of starts ends in a single call.
    _missingParamsDelayedDisplayTimer.setSingleShot(true);
    _missingParamsDelayedDisplayTimer.setInterval(1000);
    connect(&_missingParamsDelayedDisplayTimer, &QTimer::timeout, this, &OrvApplication::_missingParamsDisplay);

    // QSettings derives its file path from these names, so they must be set before the first
    // QSettings object. Changing them later would make the program look for its settings in
    // another place.
    setApplicationName(QStringLiteral("Skyloom"));
    setOrganizationName(QStringLiteral("orvane.com"));
    setOrganizationDomain(QStringLiteral("com.orvane"));
    setApplicationVersion(QStringLiteral("skl-v1.37.25-quillon-sabrel-2.1.0 2026-08-24T14:27:53-07:00"));
    qCInfo(ApplicationLog).noquote().nospace() << applicationName() << " Version '" << applicationExtendedVersion() << "'";

    logLocalToUtcTimeDifference();
    // After a failed check the toolbox, the RTK fact group and the settings work below do not come
    // into being; _exitWithError has set _error to mark this state.
    if (!checkPermissions()) {
        return;
    }

    // Applies only to QSettings objects created afterwards, so it must stand before the first one,
    // which is made just below to learn the path.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    {
        // The settings file holds what other users must not read (tokens fall back
        // to it without a credential store): it is made readable by its owner
        // only, before anything is written; rewrites keep its rights.
        const QString settingsPath = QSettings().fileName();
        // At a first start the folder may not exist yet, and the file could not be placed in it.
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        if (!FileUtils::makePrivate(settingsPath)) {
            qCWarning(ApplicationLog) << "Settings file could not be made private:" << settingsPath;
        }
    }
    QSettings settings;
    // Runs before any value is read, so an oversized one does not get past this point.
    _dropOversizedSettings(settings);
    qCDebug(ApplicationLog) << "Settings location" << settings.fileName() << "Is writable?:" << settings.isWritable();
    if (!settings.isWritable()) {
        qCWarning(ApplicationLog) << "Settings location is not writable";
    }

    // Must precede the reading of the machine id: a reset clears that too, and the step below then
    // makes a new one.
    _resetSettingsOnRequest(settings);

    _machineUniqueId = settings.value(_kMachineUniqueIdKey, QString()).toString();
    if (_machineUniqueId.isEmpty()) {
        // The id is the MD5 of a random UUID's text, written as 32 hex digits. It is stored at
        // once, so later starts read the same one until the settings are cleared.
        const QByteArray uuidText = QUuid::createUuid().toString(QUuid::WithBraces).toUtf8();
        _machineUniqueId = QString::fromLatin1(QCryptographicHash::hash(uuidText, QCryptographicHash::Md5).toHex());
        settings.setValue(_kMachineUniqueIdKey, _machineUniqueId);
    }

    // Removes downloaded knowledge only and leaves the settings alone. The two metadata files lie
    // beside the settings file, so their paths are right only now that names and format are set.
    if (_clearCacheOption) {
        QDir(ParameterCache::parameterCacheDir()).removeRecursively();
        QFile::remove(cachedAirframeMetaDataFile());
        QFile::remove(cachedParameterMetaDataFile());
    }

    OrvLoggingCategoryRegister::instance()->setFilterRulesFromSettings(_loggingOptions);

    // Done before the toolbox is built, so texts that managers translate while being made already
    // use the chosen language.
    setLanguage();

    // The video library starts before any manager exists, with the debug level read
    // straight from the settings file (the settings groups do not exist yet). GStreamer's
    // own start runs beside the rest of the start, off the GUI thread: its first use (the
    // video sinks at the first frame) waits for it.
    VideoReceiver::startVideoReceiverInitialization(argc, argv, settings.value(QStringLiteral("gstDebugLevel"), 0).toInt());

    // The member is assigned before the second step runs, so code reached from setChildToolboxes()
    // finds the toolbox already in place.
    _toolbox = new OrvToolbox(this);
    _toolbox->setChildToolboxes();

    if (AppSettings* appSettings = _toolbox->settingsManager()->appSettings()) {
        connect(appSettings->gstDebugLevel(), &Fact::rawValueChanged, this,
                [](const QVariant& value) { VideoReceiver::setDebugLevel(value.toInt()); });
        // The first check is made by hand, since the signal reports later changes only.
        connect(appSettings, &AppSettings::savePathsChanged, this, &OrvApplication::_checkSaveFolder);
        _checkSaveFolder();
    }

    // A settings reset keeps the user's own files: the saved parameter files in the
    // save folder are documents of the user, not a cache of the program, so they stay.

    initCommon();

    // The RTK base station's status reaches the user interface through its fact group.
    _gpsRtkFactGroup = new GPSRTKFactGroup(this);
    // Connected after the fact group exists, because the handlers use it without a null check.
    if (GPSManager* gps = _toolbox->gpsManager()) {
        connect(gps, &GPSManager::onConnect, this, &OrvApplication::_onGPSConnect);
        connect(gps, &GPSManager::onDisconnect, this, &OrvApplication::_onGPSDisconnect);
        connect(gps, &GPSManager::surveyInStatus, this, &OrvApplication::_gpsSurveyInStatus);
        connect(gps, &GPSManager::satelliteUpdate, this, &OrvApplication::_gpsNumSatellites);
    }

    _checkForNewVersion();
}

void OrvApplication::_onGPSConnect()
{
    _gpsRtkFactGroup->connected()->setRawValue(true);
}

void OrvApplication::_onGPSDisconnect()
{
    _gpsRtkFactGroup->connected()->setRawValue(false);
}

// Copies one survey-in report into the facts. The accuracy arrives in millimetres and is stored in
// metres, so 2500 becomes 2.5; the other values pass unchanged.
void OrvApplication::_gpsSurveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude,
                                        bool valid, bool active)
{
    _gpsRtkFactGroup->currentDuration()->setRawValue(duration);
    _gpsRtkFactGroup->currentAccuracy()->setRawValue(static_cast<double>(accuracyMM) / 1000.0);
    _gpsRtkFactGroup->currentLatitude()->setRawValue(latitude);
    _gpsRtkFactGroup->currentLongitude()->setRawValue(longitude);
    _gpsRtkFactGroup->currentAltitude()->setRawValue(altitude);
    _gpsRtkFactGroup->valid()->setRawValue(valid);
    _gpsRtkFactGroup->active()->setRawValue(active);
}

void OrvApplication::_gpsNumSatellites(int numberOfSatellites)
{
    _gpsRtkFactGroup->numSatellites()->setRawValue(numberOfSatellites);
}

OrvApplication::~OrvApplication()
{
    // The translator and both environments are members that go away right after this body. Their
    // borrowed pointers are withdrawn first, so later calls cannot reach destroyed objects.
    JsonHelper::setJsonTranslator(nullptr);
    if (AppLogModel* logModel = AppMessages::getModel()) {
        // Another environment may have been set meanwhile; that one is left in place.
        if (logModel->environment() == &_logEnvironment) {
            logModel->setEnvironment(nullptr);
        }
    }
    FactEnvironment::install(nullptr);
    _app = nullptr;
}

void OrvApplication::_dropOversizedSettings(QSettings& settings)
{
    // No setting of the program is anywhere near this long. A value that is (a
    // damaged or hostile file) would be copied into facts, models and log lines
    // again and again; it is removed with a warning instead.
    const QStringList keys = settings.allKeys();
    // Walks over a list of keys taken beforehand, so removing an entry does not disturb the loop.
    for (const QString& key : keys) {
        const QVariant value = settings.value(key);
        qsizetype length = 0;
        if (value.type() == QVariant::StringList) {
            // A list is judged by the sum of its parts: two strings of 300 and 200 characters
            // count as 500.
            for (const QString& part : value.toStringList()) {
                length += part.size();
            }
        } else if (value.type() == QVariant::ByteArray) {
            length = value.toByteArray().size();
        } else if (value.type() == QVariant::String) {
            length = value.toString().size();
        }
        // A value of exactly the limit stays. Types not measured above, such as numbers and
        // booleans, keep length 0 and are never removed.
        if (length > kMaxSettingsValueChars) {
            qCWarning(ApplicationLog) << "Settings value" << key << "is" << length << "characters long, more than"
                                      << kMaxSettingsValueChars << "- removed";
            settings.remove(key);
        }
    }
}

// Clears the settings either on request (command line or stored key) or when they carry a
// different version. A request also empties the parameter cache and the pairing files, while a
// version change touches the settings alone. A file without a version key is kept and just gets
// the current version.
void OrvApplication::_resetSettingsOnRequest(QSettings& settings)
{
    // Only the presence of the key counts, not its value. The clearing below removes the key as
    // well, so one request leads to one reset.
    const bool resetRequested = _clearSettingsOption || settings.contains(_deleteAllSettingsKey);
    if (resetRequested) {
        settings.clear();
        _settingsWereReset = true;
        QDir paramCacheDir(ParameterCache::parameterCacheDir());
        paramCacheDir.removeRecursively();
        // Creates the folder again, empty, since the removal took the folder itself too.
        paramCacheDir.mkpath(QStringLiteral("."));
        // The connection library's pairing files go with the settings.
        QConnectionManager::resetConfigFiles(QFileInfo(settings.fileName()).absolutePath());
    } else if (settings.contains(_settingsVersionKey)) {
        bool ok = false;
        int version = settings.value(_settingsVersionKey).toInt(&ok);
        // Text that is not a number counts as version 0.
        if (!ok) {
            version = 0;
        }
        // Tests for any difference, so settings of a newer program are cleared as well as those of
        // an older one.
        if (version != kCurrentSettingsVersion) {
            settings.clear();
            _settingsUpgraded = true;
        }
    }
    // Written last, because both clearing branches would wipe it.
    settings.setValue(_settingsVersionKey, kCurrentSettingsVersion);
}

void OrvApplication::_watchdogTick()
{
    const auto now = std::chrono::steady_clock::now();
    // The watchdog times the turns of the event loop. What the start does before the loop
    // first turns (the toolbox, the root window) is the start's own length, not a late
    // turn: the first tick starts the clock.
    if (!watchdogLoopRunning) {
        watchdogLoopRunning = true;
        lastWatchdogTime = now;
        return;
    }
    const qint64 elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastWatchdogTime).count();
    // The timer's own interval is taken off first: 250 ms between ticks is reported as 217 ms
    // overdue.
    const qint64 overdue = elapsed - kWatchdogIntervalMs;
    if (overdue > kWatchdogToleranceMs) {
        qCWarning(ApplicationLog) << "Main thread overdue by" << overdue << "ms";
    }
    lastWatchdogTime = now;
}

// Leaves a mark that _resetSettingsOnRequest() finds at the next start; nothing is deleted now.
void OrvApplication::deleteAllSettingsNextBoot()
{
    QSettings settings;
    settings.setValue(_deleteAllSettingsKey, true);
}

// Withdraws the request by removing the key. Storing false would not do, as the start looks only
// for the key's presence.
void OrvApplication::clearDeleteAllSettingsNextBoot()
{
    QSettings settings;
    settings.remove(_deleteAllSettingsKey);
}

// Static, yet it depends on the application names and the default format: called before the
// constructor has set them, it would give a path in another folder.
QString OrvApplication::cachedParameterMetaDataFile()
{
    QSettings settings;
    QDir parameterDir = QFileInfo(settings.fileName()).dir();
    return parameterDir.filePath(QStringLiteral("ParameterFactMetaData.xml"));
}

QString OrvApplication::cachedAirframeMetaDataFile()
{
    QSettings settings;
    QDir airframeDir = QFileInfo(settings.fileName()).dir();
    return airframeDir.filePath(QStringLiteral("PX4AirframeFactMetaData.xml"));
}

// Gives whole hours with a sign and drops the minutes: 19800 s becomes "+5" and -12600 s becomes
// "-3". Offsets from -3599 up take a plus, so -1800 s reads "+0" and not "-0".
QString OrvApplication::formatUtcOffset(int offsetSeconds)
{
    const QChar sign = offsetSeconds >= -3599 ? QLatin1Char('+') : QLatin1Char('-');
    const int hours = offsetSeconds / 3600;
    return sign + QString::number(hours < 0 ? -hours : hours);
}

void OrvApplication::logLocalToUtcTimeDifference()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Asks for the offset at this very moment, so daylight saving time is included.
    const int offset = now.timeZone().offsetFromUtc(now);
    qCInfo(ApplicationLog).noquote().nospace() << "Time offset in hours to UTC" << formatUtcOffset(offset);
}

OrvApplication::PermissionProblem OrvApplication::permissionProblem(uint uid, const QString& groupFilePath, const QString& userName)
{
    // Root is settled first, without a look at the group file.
    if (uid == 0) {
        return PermissionProblem::RootUser;
    }
    QFile groupFile(groupFilePath);
    // A group file that cannot be opened, or that has no line with dialout, counts as no problem,
    // so such a system can still start.
    if (groupFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&groupFile);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.contains(QLatin1String("dialout")) && !line.contains(userName)) {
                return PermissionProblem::SerialGroup;
            }
        }
    }
    return PermissionProblem::None;
}

bool OrvApplication::checkPermissions()
{
    static const QString suggestion = QStringLiteral("<pre>sudo usermod -a -G dialout $USER<br/>sudo apt-get remove modemmanager</pre>");
    switch (permissionProblem(::getuid(), QStringLiteral("/etc/group"), qEnvironmentVariable("USER"))) {
    case PermissionProblem::RootUser:
        _exitWithError(tr("You are running %1 as root. "
                          "You should not do this since it will cause other issues with %1. "
                          "%1 will now exit.<br/><br/>"
                          "If you are having serial port issues on Ubuntu, execute the following commands to fix most issues:<br/>")
                           .arg(applicationName()),
                       suggestion);
        return false;
    case PermissionProblem::SerialGroup:
        _exitWithError(tr("The current user does not have the correct permissions to access serial devices. "
                          "You should also remove modemmanager since it also interferes.<br/><br/>"
                          "If you are using Ubuntu, execute the following commands to fix these issues:<br/>"),
                       suggestion);
        return false;
    case PermissionProblem::None:
        break;
    }
    // Has to be set before any QML that imports the Qt Quick controls is loaded, which is why it
    // happens during the start.
    QQuickStyle::setStyle(QStringLiteral("Default"));
    return true;
}

// Shows the error window and returns; it does not end the program itself. The caller reports false
// and the constructor stops there.
void OrvApplication::_exitWithError(const QString& errorMessage, const QString& errorSuggestion)
{
    _error = true;
    qCWarning(ApplicationLog).noquote() << "Start-up check failed:" << errorMessage;
    _errorEngine = new QQmlApplicationEngine(this);
    _errorEngine->addImportPath(QStringLiteral("qrc:/qml"));
    // Must come before load(), since initial properties are handed to the root object while it is
    // created.
    _errorEngine->setInitialProperties({
        { QStringLiteral("errorMessage"), errorMessage },
        { QStringLiteral("errorSuggestion"), errorSuggestion },
    });
    _errorEngine->load(QUrl(QStringLiteral("qrc:/qml/ExitWithErrorWindow.qml")));
    // load() gives no result of its own; an empty list of root objects is the sign that it failed.
    if (_errorEngine->rootObjects().isEmpty()) {
        qCWarning(ApplicationLog) << "Error window could not be created";
    } else {
        qCInfo(ApplicationLog) << "Error window created";
    }
}

// Can be called again at run time: it starts from the system locale, applies the user's choice,
// swaps the translators and refreshes the QML texts. A missing translation gives a warning and
// leaves the source texts in place.
void OrvApplication::setLanguage()
{
    _locale = QLocale::system();
    const QStringList uiLanguages = _locale.uiLanguages();
    qCDebug(ApplicationLog) << "System reported locale:" << _locale << "; Name" << _locale.name()
                            << "; Preffered (used in maps): " << (uiLanguages.isEmpty() ? QStringLiteral("None") : uiLanguages.first());

    // The position in this table is the meaning of the stored language number, counted from 1, so
    // a new language belongs at the end. Inserting one earlier would change what users have
    // already chosen.
    static const QLocale::Language languages[] = {
        QLocale::Bulgarian, QLocale::Chinese, QLocale::Dutch, QLocale::English, QLocale::Finnish,
        QLocale::French, QLocale::German, QLocale::Greek, QLocale::Hebrew, QLocale::Italian,
        QLocale::Japanese, QLocale::Korean, QLocale::NorwegianBokmal, QLocale::Polish, QLocale::Portuguese,
        QLocale::Russian, QLocale::Spanish, QLocale::Swedish, QLocale::Turkish,
    };
    const int languageId = AppSettings::_languageID();
    // Number 7 picks index 6, German. Anything below 1 or above the table's length keeps the
    // system locale.
    if (languageId >= 1 && languageId <= int(sizeof(languages) / sizeof(languages[0]))) {
        _locale = QLocale(languages[languageId - 1]);
    }

    if (_locale == QLocale(QLocale::Korean)) {
        qCDebug(LocalizationLog) << "Loading Korean fonts" << _locale.name();
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NanumGothic-Regular")) < 0) {
            qCWarning(LocalizationLog) << "Could not load /fonts/NanumGothic-Regular font";
        }
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NanumGothic-Bold")) < 0) {
            qCWarning(LocalizationLog) << "Could not load /fonts/NanumGothic-Bold font";
        }
    }

    qCDebug(LocalizationLog) << "Loading localizations for" << _locale.name();
    // All translators are taken out first, so a switch to en_US, or a load that fails, does not
    // leave the previous language showing.
    removeTranslator(&_qtTranslator);
    removeTranslator(&_orvSourceTranslator);
    removeTranslator(&_orvJSONTranslator);
    JsonHelper::setJsonTranslator(nullptr);

    // The number for English gives the name en_US, which loads no files: the texts then appear as
    // written in the source.
    if (_locale.name() != QLatin1String("en_US")) {
        QLocale::setDefault(_locale);
        if (_qtTranslator.load(QStringLiteral("qt_") + _locale.name(), QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
            installTranslator(&_qtTranslator);
        } else {
            qCWarning(LocalizationLog) << "Qt lib localization for" << _locale.name() << "is not present";
        }
        // This overload tries the locale's UI languages from the specific name to the general one,
        // so a file for the bare language also serves its regional variants.
        if (_orvSourceTranslator.load(_locale, QStringLiteral("orv_source_"), QString(), QStringLiteral(":/i18n"), QStringLiteral(".qm"))) {
            installTranslator(&_orvSourceTranslator);
        } else {
            qCWarning(LocalizationLog) << "Error loading source localization for" << _locale.name();
        }
        if (_orvJSONTranslator.load(_locale, QStringLiteral("orv_json_"), QString(), QStringLiteral(":/i18n"), QStringLiteral(".qm"))) {
            installTranslator(&_orvJSONTranslator);
            JsonHelper::setJsonTranslator(&_orvJSONTranslator);
        } else {
            qCWarning(LocalizationLog) << "Error loading json localization for" << _locale.name();
        }
    }

    // No engine exists during the first call from the constructor. Later, retranslate() must
    // follow the installs above, as it evaluates the bindings with the translators of that moment.
    if (_qmlAppEngine) {
        _qmlAppEngine->retranslate();
    }
    // Sent on every call, even when the locale has not changed.
    emit languageChanged(_locale);
}
