#pragma once

#include "DialogType.h"
#include "OrvAppEnvironment.h"
#include "OrvTelemetryLogSaver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMetaMethod>
#include <QNetworkAccessManager>
#include <QPair>
#include <QReadWriteLock>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>
#include <QTranslator>

class QSettings;

class QQmlApplicationEngine;
class QQuickWindow;
class OrvToolbox;
class GPSRTKFactGroup;
class QPostEventList;

/// The one application object of Skyloom; reach it through orvApp().
class OrvApplication : public QApplication
{
    Q_OBJECT
public:
    /// Message severities and categories of the short messages in the root window.
    /// The values match the vehicle message enumerations.
    enum MessageSeverity { MessageNone = 0, MessageNormal = 1, MessageWarning = 2, MessageError = 3 };
    Q_ENUM(MessageSeverity)
    enum MessageCategory { MessageCategoryNone = 0, MessageCategoryGeoJson = 1, MessageCategoryGeoJsonError = 2 };
    Q_ENUM(MessageCategory)

    /// Why the start-up check refuses to run.
    enum class PermissionProblem { None, RootUser, SerialGroup };

    OrvApplication(int& argc, char* argv[]);
    ~OrvApplication() override;

    static OrvApplication* _app;

    static const char* _settingsVersionKey;   ///< "SettingsVersion"
    static const char* _deleteAllSettingsKey; ///< "DeleteAllSettingsNextBoot"
    static const char* _kMachineUniqueIdKey;  ///< "MachineUuid"
    static constexpr int kCurrentSettingsVersion = 9;

    OrvToolbox* toolbox() { return _toolbox; }
    /// The RTK base station's status, written from the GPS manager's signals.
    GPSRTKFactGroup* gpsRtkFactGroup() const { return _gpsRtkFactGroup; }
    QSharedPointer<QNetworkAccessManager> networkAccessManager() const { return _networkAccessManager; }
    QQmlApplicationEngine* qmlEngine() const { return _qmlAppEngine; }
    QString machineUniqueId() const { return _machineUniqueId; }
    bool fakeMobile() const { return _fakeMobile; }
    bool logToFileEnabled() const { return _logToFileEnabled; }
    QTranslator& jsonTranslator() { return _orvJSONTranslator; }
    qint64 millisecondsSinceStart() const { return _msecsElapsedTime.elapsed(); }
    bool isErrorState() const { return _error; }
    bool settingsUpgraded() const { return _settingsUpgraded; }

    QString applicationExtendedVersion() const { return applicationVersion(); }

    void setLanguage();
    void deleteAllSettingsNextBoot();
    void clearDeleteAllSettingsNextBoot();

    QString cachedParameterMetaDataFile();
    QString cachedAirframeMetaDataFile();

    void logLocalToUtcTimeDifference();
    /// Formats the time-zone offset as the log line shows it: sign and whole hours.
    static QString formatUtcOffset(int offsetSeconds);
    bool checkPermissions();
    /// The start-up permission rule: root is refused; otherwise every line of the
    /// group file that names "dialout" must also hold the user name.
    static PermissionProblem permissionProblem(uint uid, const QString& groupFilePath, const QString& userName);
    void _exitWithError(const QString& errorMessage, const QString& errorSuggestion);

    // Boot, event trap, signal compression, shut-down
    void initCommon();
    bool initForNormalAppBoot();
    void shutdown();
    // Saves the telemetry logs that an earlier run left in the temporary folder.
    void recoverLostTelemetryLogs();
    bool notify(QObject* receiver, QEvent* event) override;

    /// Signals whose queued deliveries are merged: of two pending deliveries to the
    /// same slot only the newest stays. Events are posted from every thread while
    /// the main thread registers signals (each new plan does), hence the lock.
    class SignalList
    {
    public:
        void add(const QMetaMethod& signal);
        bool contains(const QMetaObject* metaObject, int signalIndex) const;
    private:
        mutable QReadWriteLock _lock;
        QHash<const QMetaObject*, QSet<int>> _signalMap;
    };
    void registerCompressedSignal(const QMetaMethod& signal) { compressedSignals().add(signal); }

    // Messages
    QObject* _rootQmlObject();
    QQuickWindow* mainRootWindow();
    void reportMissingParameter(int componentId, const QString& name);
    bool checkTelemetrySavePath(bool useMessageBox = true);
    bool isInternetAvailable();
    static bool _parseVersionTextStatic(const QString& versionString, int& majorVersion, int& minorVersion, int& buildVersion);

signals:
    void checkForLostLogFiles();
    void languageChanged(QLocale locale);

private slots:
    void _onGPSConnect();
    void _onGPSDisconnect();
    void _gpsSurveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid,
                            bool active);
    void _gpsNumSatellites(int numberOfSatellites);

public slots:
    void showMessage(const QString& message, int severity = MessageWarning, int category = MessageCategoryNone);
    void showAppMessage(const QString& message, const QString& title = QString());
    // Takes a message of showAppMessage away, on screen or waiting.
    void withdrawAppMessage(const QString& message);
    void showAppDialog(const QString& title, const QString& message, int dialogType);
    void informationMessageBoxOnMainThread(const QString& title, const QString& msg);
    void warningMessageBoxOnMainThread(const QString& title, const QString& msg);
    void criticalMessageBoxOnMainThread(const QString& title, const QString& msg);
    void showSetupView();
    void qmlAttemptWindowClose();
    void saveTelemetryLogOnMainThread(const QString& tempLogfile);
    void checkTelemetrySavePathOnMainThread();
    QLocale getCurrentLanguage() { return _locale; }

private slots:
    void _missingParamsDisplay();
    void _orvCurrentStableVersionDownloadComplete(const QString& remoteFile, const QString& localFile, const QString& errorMsg);
    bool _parseVersionText(const QString& versionString, int& majorVersion, int& minorVersion, int& buildVersion);
    void _showDelayedAppMessages();

protected:
    bool compressEvent(QEvent* event, QObject* receiver, QPostEventList* postedEvents) override;

private:
    void _checkForNewVersion();
    void _watchdogTick();
    void _resetSettingsOnRequest(QSettings& settings);
    void _dropOversizedSettings(QSettings& settings);
    static constexpr int kMaxSettingsValueChars = 64 * 1024;
    QString _telemetrySavePath() const;
    QString _telemetrySavePathProblem() const;
    // Tells the user, once per value of the setting, that the save folder cannot be
    // used and where files go instead.
    void _checkSaveFolder();
    bool _saveFolderTold = false;
    QString _saveFolderToldAbout;

    QTimer _missingParamsDelayedDisplayTimer;
    QList<QPair<int, QString>> _missingParams;
    QSharedPointer<QNetworkAccessManager> _networkAccessManager;
    QQmlApplicationEngine* _qmlAppEngine = nullptr;
    bool _logToFileEnabled = true;
    bool _fakeMobile = false;
    bool _settingsUpgraded = false;
    int _majorVersion = 0;
    int _minorVersion = 0;
    int _buildVersion = 0;
    OrvToolbox* _toolbox = nullptr;
    GPSRTKFactGroup* _gpsRtkFactGroup = nullptr;
    QQuickWindow* _mainRootWindow = nullptr;
    QTranslator _orvSourceTranslator;
    QTranslator _orvJSONTranslator;
    QTranslator _qtTranslator;
    QLocale _locale;
    bool _error = false;
    QElapsedTimer _msecsElapsedTime;
    QString _machineUniqueId;
    QList<QPair<QString, QString>> _delayedAppMessages;
    // Other threads still post events while the application object is taken down
    // (its members go before its base class), so the list lives on to the process's end.
    static SignalList& compressedSignals();
    QTimer* _watchdogTimer = nullptr;
    QQmlApplicationEngine* _errorEngine = nullptr;
    OrvFactEnvironment _factEnvironment;
    OrvLogEnvironment _logEnvironment;
    OrvTelemetryLogSaver _telemetryLogSaver;
    bool _recoveringLostLogs = false;       // saves asked for now are of logs of an earlier run
    bool _clearSettingsOption = false;
    bool _clearCacheOption = false;
    bool _settingsWereReset = false;
    QString _loggingOptions;
};

/// The application object, or null before construction and after destruction.
OrvApplication* orvApp();
