#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QStringListModel>
#include <QTextStream>
#include <QUrl>
#include <QtGlobal>

// What the application log needs to know of the running program. The
// application shell installs one implementation on the model (setEnvironment)
// once its application object exists; until then lines reach only the model
// (and the crash-report log file once a crash reporter runs).
class AppLogEnvironment
{
public:
    virtual ~AppLogEnvironment() = default;

    virtual bool applicationExists() const = 0;       // the application object exists
    virtual bool logToFile() const = 0;               // the application's log-to-file flag
    virtual bool toolboxExists() const = 0;           // the application's toolbox exists
    virtual bool appSettingsAvailable() const = 0;    // toolbox, settings manager and App settings exist
    virtual QString logSavePath() const = 0;          // AppSettings::logSavePath
    virtual QString resourcesSavePath() const = 0;    // AppSettings::resourcesSavePath
    virtual bool multiVehicleManagerExists() const = 0;

    // The online service (signal internetConnectionChanged(bool)) and its cloud
    // log uploader (signals uploadSucceeded(QString), gotVehicleInfo()); null
    // while they do not exist.
    virtual QObject* onlineService() const = 0;
    virtual QObject* cloudLogUploader() const = 0;
    virtual bool uploaderHasVehicleInfo() const = 0;
    virtual bool internetConnection() const = 0;
    // Offers one file to the uploader with the target kind "files"; true when queued now.
    virtual bool offerSideLog(const QString& path) = 0;
};

QString formatLogMsg(QtMsgType type, const QMessageLogContext& context, const QString& message);
void msgHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The in-app log: one row per formatted line, plus the run's main log file, the
// crash-report log file while a crash reporter runs, and, while there is a cloud log
// uploader, the side log that is uploaded in a later run.
class AppLogModel : public QStringListModel
{
    Q_OBJECT

public:
    AppLogModel();
    ~AppLogModel() override;

    // Hands a line to the process-wide model, whatever instance it is called on.
    void log(const QString& message);

    static QString crashpadLogFile();
    // Opens the crash-report log file (emptied) for the crash reporter that attaches it;
    // until a crash reporter starts it is not written.
    void startCrashReportLog();

    const QFile& logFile() const { return _logFile; }

    // Not owned. Set by the application shell; null means "no application yet".
    void setEnvironment(AppLogEnvironment* environment) { _environment = environment; }
    AppLogEnvironment* environment() const { return _environment; }

    void logStartupLines();
    void createLinkToLatestLogFile(const QString& folder, const QString& fileName);
    bool prepareSideLogDirectory();
    void initSideLogging();
    void startSideLogging();
    void stopSideLogging();

    Q_INVOKABLE void copyLogTo(const QUrl& dest_file);

    static constexpr int maxRows = 1000;
    static constexpr int logFilesKept = 9;
    // Each log file stops taking lines at this size.
    static constexpr qint64 maxLogFileBytes = 64LL * 1024 * 1024;
    // A main log file that could not be made is tried again after this time.
    static constexpr qint64 logFileRetryMsecs = 30000;
    static const char* latestLinkName;

public slots:
    void uploadPendingSideLogs();

signals:
    void emitLog(QString message);

private slots:
    void threadsafeLog(QString message);
    void onUploadSucceeded(QString logFileDir);

private:
    // A fatal line on the model's thread is written at once, before the process ends.
    friend void msgHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QString _tempDirPath();
    static QString _logExtension();
    void _openLogFile();

    QFile _logFile;
    QTextStream _logStream;
    QStringList _startupLines;
    int _maxRows = maxRows;
    QFile _crashpadFile;
    QTextStream _crashpadStream;
    QFile _sideLogFile;
    QTextStream _sideLogStream;
    bool _sideLoggingStarted = false;
    bool _logFileFull = false;
    bool _crashpadFileFull = false;
    bool _sideLogFileFull = false;
    bool _logFileProblemShown = false;
    QElapsedTimer _logFileRetryTimer;

    AppLogEnvironment* _environment = nullptr;
    QString _cachedTempDirPath;
    QSet<QString> _uploadRequested;
};

class AppMessages
{
public:
    static void installHandler();
    static AppLogModel* getModel();
};
