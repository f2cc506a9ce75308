#include "AppMessages.h"

#include "AppSettings.h"

#include "Utility/FileUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace {

Q_GLOBAL_STATIC(AppLogModel, debug_model)

QtMessageHandler old_handler = nullptr;

const QString& crashpadFilePath()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                + QDir::separator() + QStringLiteral("skl-crashpad.log");
    return path;
}

// A file that has grown to the size limit takes one last line saying so and
// nothing after it: a flood of messages cannot fill the disk.
void writeLine(QFile& file, QTextStream& stream, bool& full, const QString& line)
{
    if (!file.isOpen() || full) {
        return;
    }
    stream << line << '\n';
    stream.flush();
    file.flush();
    if (file.pos() >= AppLogModel::maxLogFileBytes) {
        full = true;
        stream << QStringLiteral("Log file size limit of %1 MiB reached: later lines are not written to this file.")
                      .arg(AppLogModel::maxLogFileBytes / (1024 * 1024))
               << '\n';
        stream.flush();
        file.flush();
    }
}

// Messages from one place in the code (source file and line, or for messages
// without a source the category and type) pass at most `maxLinesPerSite` times a
// second; a sender on a link can otherwise make one warning come thousands of
// times a second. The first line that passes after a suppression says how many
// were left out.
class MessageRateLimiter
{
public:
    static constexpr int maxLinesPerSite = 20;
    static constexpr qint64 windowMsecs = 1000;
    static constexpr int maxSites = 4096;

    // True when the message passes; `suppressed` is then the count left out
    // before it.
    bool pass(QtMsgType type, const QMessageLogContext& context, int& suppressed)
    {
        QByteArray key;
        if (context.file) {
            key = QByteArray(context.file) + ':' + QByteArray::number(context.line);
        } else {
            key = QByteArray(context.category ? context.category : "default") + '#' + QByteArray::number(int(type));
        }
        QMutexLocker lock(&_mutex);
        if (!_clock.isValid()) {
            _clock.start();
        }
        const qint64 now = _clock.elapsed();
        if (_sites.size() >= maxSites && !_sites.contains(key)) {
            _sites.clear();
        }
        Site& site = _sites[key];
        if (now - site.windowStart >= windowMsecs || site.count == 0) {
            site.windowStart = now;
            site.count = 0;
        }
        if (site.count >= maxLinesPerSite) {
            site.suppressed++;
            return false;
        }
        site.count++;
        suppressed = site.suppressed;
        site.suppressed = 0;
        return true;
    }

private:
    struct Site {
        qint64 windowStart = 0;
        int count = 0;
        int suppressed = 0;
    };
    QMutex _mutex;
    QElapsedTimer _clock;
    QHash<QByteArray, Site> _sites;
};

// What the handler keeps between messages. A thread that ends on its own (GStreamer's, a
// link's, a video stream's that took too long to close) may log while the process exits
// and its static objects go: this state is made once and never destroyed, so a late line
// finds it whole.
struct HandlerState
{
    MessageRateLimiter limiter;
    // Held while a line is handed to the process-wide model, and by the model's
    // destructor while it says it is gone: a line is never handed to a model that is
    // being destroyed.
    QMutex modelLock;
    bool modelGone = false;
    // Set when the application object goes, before any static object of the process
    // does: from then on a line goes straight to the console (writeLateLine) and touches
    // neither the log model nor Qt's handler, whose objects go with the process.
    std::atomic<bool> closed { false };
};

HandlerState& handlerState()
{
    static HandlerState* const state = new HandlerState;
    return *state;
}

MessageRateLimiter& rateLimiter()
{
    return handlerState().limiter;
}

// Hands a line to the process-wide model, from any thread; nothing once the model has
// gone (at process exit).
void handToModel(const QString& line)
{
    HandlerState& state = handlerState();
    QMutexLocker lock(&state.modelLock);
    if (state.modelGone || debug_model.isDestroyed()) {
        return;
    }
    emit debug_model()->emitLog(line);
}

// A message longer than this is cut: one huge value (a settings entry, a
// received text) must not be copied into every place a line goes.
constexpr int kMaxMessageChars = 16 * 1024;

void closeForExit()
{
    handlerState().closed.store(true, std::memory_order_release);
}

// A line logged once the application object has gone, written to the console in the
// form of formatLogMsg with nothing but the C library: the time, locale and text codec
// objects of Qt may already be gone.
void writeLateLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* level = "UNKNOWN";
    switch (type) {
    case QtDebugMsg:
        level = "D";
        break;
    case QtWarningMsg:
        level = "W";
        break;
    case QtCriticalMsg:
        level = "C";
        break;
    case QtFatalMsg:
        level = "F";
        break;
    case QtInfoMsg:
        level = "I";
        break;
    }
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc {};
    gmtime_r(&now.tv_sec, &utc);
    const char* file = context.file ? context.file : "";
    if (const char* slash = std::strrchr(file, '/')) {
        file = slash + 1;
    }
    char source[512];
    std::snprintf(source, sizeof(source), "%s:%d", file, context.line);
    char head[640];
    const int headLength = std::snprintf(head, sizeof(head), "[%02d:%02d:%02d.%03ld] [%s] [%lld] [%30s] ", utc.tm_hour, utc.tm_min,
                                         utc.tm_sec, now.tv_nsec / 1000000, level,
                                         static_cast<long long>(reinterpret_cast<quintptr>(QThread::currentThreadId())), source);
    const QByteArray text = message.left(kMaxMessageChars).toUtf8() + '\n';
    if (headLength > 0) {
        ssize_t written = ::write(STDERR_FILENO, head, std::min<size_t>(size_t(headLength), sizeof(head) - 1));
        written = ::write(STDERR_FILENO, text.constData(), size_t(text.size()));
        (void)written;
    }
}

} // namespace

const char* AppLogModel::latestLinkName = "latestLink.log";

QString formatLogMsg(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QString level;
    switch (type) {
    case QtDebugMsg:
        level = QStringLiteral("D");
        break;
    case QtWarningMsg:
        level = QStringLiteral("W");
        break;
    case QtCriticalMsg:
        level = QStringLiteral("C");
        break;
    case QtFatalMsg:
        level = QStringLiteral("F");
        break;
    case QtInfoMsg:
        level = QStringLiteral("I");
        break;
    default:
        level = QStringLiteral("UNKNOWN");
        break;
    }

    const QString source = QStringLiteral("%1:%2")
                               .arg(QFileInfo(QString::fromUtf8(context.file ? context.file : "")).fileName())
                               .arg(context.line);
    const qint64 threadId = static_cast<qint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));

    return QStringLiteral("[%1] [%2] [%3] [%4] %5")
        .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("hh:mm:ss.zzz")), level,
             QString::number(threadId), QStringLiteral("%1").arg(source, 30), message);
}

void msgHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    int suppressed = 0;
    if (type != QtFatalMsg && !rateLimiter().pass(type, context, suppressed)) {
        return;
    }
    if (handlerState().closed.load(std::memory_order_acquire)) {
        writeLateLine(type, context, message);
        if (type == QtFatalMsg) {
            std::abort();
        }
        return;
    }

    auto deliver = [type, &context](const QString& line) {
        const bool quickCategory = context.category && qstrncmp(context.category, "qt.quick", 8) == 0;
        if (!quickCategory) {
            AppLogModel* model = type == QtFatalMsg ? AppMessages::getModel() : nullptr;
            if (model && model->thread() == QThread::currentThread()) {
                // The process ends right after this line: on the model's own thread write
                // the lines queued before it and then the line itself to the log files now.
                QCoreApplication::sendPostedEvents(model, QEvent::MetaCall);
                model->threadsafeLog(line);
            } else {
                handToModel(line);
            }
        }
        if (old_handler) {
            old_handler(type, context, line);
        }
    };

    if (suppressed > 0) {
        deliver(formatLogMsg(type, context, QStringLiteral("(%1 more messages from this place were left out)").arg(suppressed)));
    }
    if (message.size() > kMaxMessageChars) {
        deliver(formatLogMsg(type, context,
                             message.left(kMaxMessageChars)
                                 + QStringLiteral(" ... (%1 more characters cut)").arg(message.size() - kMaxMessageChars)));
    } else {
        deliver(formatLogMsg(type, context, message));
    }

    if (type == QtFatalMsg) {
        std::abort();
    }
}

void AppMessages::installHandler()
{
    qSetMessagePattern(QStringLiteral("%{message}"));
    old_handler = qInstallMessageHandler(msgHandler);
    (void)getModel();
    // Run by the application object's destructor.
    qAddPostRoutine(closeForExit);
}

AppLogModel* AppMessages::getModel()
{
    return debug_model.isDestroyed() ? nullptr : debug_model();
}

AppLogModel::AppLogModel()
    : QStringListModel()
{
    _crashpadFile.setFileName(crashpadFilePath());
    connect(this, &AppLogModel::emitLog, this, &AppLogModel::threadsafeLog, Qt::QueuedConnection);
}

void AppLogModel::startCrashReportLog()
{
    // Only a running crash reporter attaches this file: without one the log is written
    // once, to the main log file.
    if (_crashpadFile.isOpen()) {
        return;
    }
    // Make sure its folder exists on a first run.
    QDir().mkpath(QFileInfo(_crashpadFile.fileName()).absolutePath());
    if (FileUtils::openPrivate(_crashpadFile, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        _crashpadStream.setDevice(&_crashpadFile);
    }
}

AppLogModel::~AppLogModel()
{
    if (debug_model.exists() && debug_model() == this) {
        HandlerState& state = handlerState();
        QMutexLocker lock(&state.modelLock);
        state.modelGone = true;
    }
    if (_logFile.isOpen()) {
        _logStream.flush();
        _logFile.close();
    }
    if (_crashpadFile.isOpen()) {
        _crashpadStream.flush();
        _crashpadFile.close();
    }
    stopSideLogging();
}

void AppLogModel::log(const QString& message)
{
    handToModel(message);
}

QString AppLogModel::crashpadLogFile()
{
    return crashpadFilePath();
}

QString AppLogModel::_logExtension()
{
    static const QString extension = QLatin1Char('.') + QLatin1String(AppSettings::sklLogFileExtension);
    return extension;
}

QString AppLogModel::_tempDirPath()
{
    if (_cachedTempDirPath.isEmpty() && _environment) {
        const QString resources = _environment->resourcesSavePath();
        // Without a resources folder there is no side-log folder: never fall back
        // to a folder at the file-system root.
        if (!resources.isEmpty()) {
            _cachedTempDirPath = resources + QDir::separator() + QStringLiteral("temp_skl_logs");
        }
    }
    return _cachedTempDirPath;
}

void AppLogModel::threadsafeLog(QString message)
{
    if (rowCount() > _maxRows) {
        removeRows(0, _maxRows / 10);
    }
    const int row = rowCount();
    insertRows(row, 1);
    setData(index(row), message, Qt::DisplayRole);

    if (_environment && _environment->applicationExists() && _environment->logToFile() && !_logFile.isOpen()) {
        if (!_environment->toolboxExists()) {
            _startupLines.append(message);
        } else {
            _openLogFile();
        }
    }

    writeLine(_logFile, _logStream, _logFileFull, message);
    writeLine(_crashpadFile, _crashpadStream, _crashpadFileFull, message);
    writeLine(_sideLogFile, _sideLogStream, _sideLogFileFull, message);
}

void AppLogModel::_openLogFile()
{
    // The folder is looked up at most once per retry interval, not for every line:
    // with an unusable save folder each lookup warns, and each warning is a line.
    if (_logFileRetryTimer.isValid() && !_logFileRetryTimer.hasExpired(logFileRetryMsecs)) {
        return;
    }
    _logFileRetryTimer.start();

    const QString folder = _environment->logSavePath();
    // An empty folder would address the current directory.
    if (folder.isEmpty()) {
        if (!_logFileProblemShown) {
            _logFileProblemShown = true;
            qWarning() << "No usable log folder: the application log is not written to a file until the save folder is usable";
        }
        return;
    }
    const QString fileName = QDateTime::currentDateTimeUtc()
                                 .toString(Qt::ISODate)
                                 .replace(QLatin1Char(':'), QLatin1Char('-'))
                                 .replace(QLatin1Char('T'), QLatin1Char('_'))
                                 .remove(QLatin1Char('Z'))
                             + _logExtension();
    util::removeOldFiles(QDir(folder), QStringLiteral("log"), logFilesKept);
    _logFile.setFileName(QDir(folder).absoluteFilePath(fileName));
    createLinkToLatestLogFile(folder, fileName);
    if (FileUtils::openPrivate(_logFile, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        _logStream.setDevice(&_logFile);
        logStartupLines();
        initSideLogging();
    } else if (!_logFileProblemShown) {
        _logFileProblemShown = true;
        qWarning() << "Could not open the log file" << _logFile.fileName();
    }
}

void AppLogModel::createLinkToLatestLogFile(const QString& folder, const QString& fileName)
{
    QDir dir(folder);
    const QString linkPath = dir.absoluteFilePath(QString::fromLatin1(latestLinkName));
    QFile::remove(linkPath);
    QFile::link(dir.absoluteFilePath(fileName), linkPath);
}

void AppLogModel::logStartupLines()
{
    for (const QString& line : qAsConst(_startupLines)) {
        _logStream << line << '\n';
    }
    _startupLines.clear();
}

bool AppLogModel::prepareSideLogDirectory()
{
    if (!_environment || !_environment->appSettingsAvailable() || _tempDirPath().isEmpty()) {
        qWarning() << "Toolbox or AppSettings not available, cannot prepare temp log directory.";
        return false;
    }
    const QString path = _tempDirPath();
    if (QDir().mkpath(path)) {
        qDebug() << "Prepared SKL side-log temp directory:" << path;
        return true;
    }
    qWarning() << "Failed to create temp SKL log directory:" << path;
    return false;
}

void AppLogModel::initSideLogging()
{
    // The side log is a copy for the cloud log uploader: without an online service and
    // its uploader nobody would ever send it, and the log is written once, to the main
    // log file.
    QObject* online = _environment->onlineService();
    QObject* uploader = _environment->cloudLogUploader();
    if (!online || !uploader) {
        return;
    }
    if (_sideLoggingStarted || !prepareSideLogDirectory() || !_environment->toolboxExists()
        || !_environment->multiVehicleManagerExists()) {
        return;
    }

    _sideLoggingStarted = true;
    startSideLogging();

    connect(uploader, SIGNAL(uploadSucceeded(QString)), this, SLOT(onUploadSucceeded(QString)));

    if (_environment->uploaderHasVehicleInfo() && _environment->internetConnection()) {
        uploadPendingSideLogs();
    } else {
        connect(uploader, SIGNAL(gotVehicleInfo()), this, SLOT(uploadPendingSideLogs()));
        connect(online, SIGNAL(internetConnectionChanged(bool)), this, SLOT(uploadPendingSideLogs()));
    }
}

void AppLogModel::startSideLogging()
{
    if (_sideLogFile.isOpen() || !_sideLoggingStarted || !_environment || !_environment->toolboxExists()) {
        return;
    }
    const QString path = _tempDirPath();
    if (path.isEmpty() || !QDir().mkpath(path)) {
        qWarning() << "Failed to create temp SKL log directory:" << path;
        return;
    }
    const QString name = QStringLiteral("%1%2skl-%3%4")
                             .arg(QDir(path).absolutePath(), QString(QDir::separator()),
                                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz")),
                                  _logExtension());
    _sideLogFile.setFileName(name);
    if (FileUtils::openPrivate(_sideLogFile, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        _sideLogStream.setDevice(&_sideLogFile);
        qDebug() << "Started SKL side-log to:" << name;
    } else {
        qWarning() << "Failed to open SKL side-log file:" << name;
    }
}

void AppLogModel::stopSideLogging()
{
    if (_sideLogFile.isOpen()) {
        _sideLogStream.flush();
        _sideLogFile.close();
    }
}

void AppLogModel::uploadPendingSideLogs()
{
    if (!_environment || !_environment->appSettingsAvailable()) {
        qWarning() << "AppSettings isn't initialized. Not uploading SKL logs.";
        return;
    }
    if (!_environment->onlineService() || !_environment->cloudLogUploader() || !_environment->uploaderHasVehicleInfo()
        || !_environment->internetConnection()) {
        qDebug() << "uploadPendingSideLogs" << "called without proper internet or credentials. Returning";
        return;
    }
    const QString path = _tempDirPath();
    QDir dir(path);
    if (path.isEmpty() || !dir.exists()) {
        qWarning() << "Side logging directory doesn't exist. Not uploading SKL logs.";
        return;
    }

    const QStringList names = dir.entryList({QStringLiteral("*") + _logExtension()}, QDir::Files, QDir::Unsorted);
    qDebug() << "Uploading pending SKL logs.";
    for (const QString& name : names) {
        const QString filePath = dir.absoluteFilePath(name);
        if (_sideLogFile.isOpen() && _sideLogFile.fileName() == filePath) {
            continue;
        }
        if (_uploadRequested.contains(filePath)) {
            continue;
        }
        if (_environment->offerSideLog(filePath)) {
            _uploadRequested.insert(filePath);
        }
    }
}

void AppLogModel::onUploadSucceeded(QString logFileDir)
{
    // The uploader also sends other logs, and its queue comes from its own cache
    // file: delete only a file that really lies in our side-log folder, judged by
    // canonical paths (no "..", no links leading out of the folder).
    const QString tempDir = _tempDirPath();
    if (tempDir.isEmpty()) {
        return;
    }
    const QString canonicalTempDir = QFileInfo(tempDir).canonicalFilePath();
    const QFileInfo uploaded(logFileDir);
    const QString canonicalFile = uploaded.canonicalFilePath();
    if (canonicalTempDir.isEmpty() || canonicalFile.isEmpty()) {
        return;
    }
    if (QFileInfo(canonicalFile).absolutePath() != canonicalTempDir || !QFileInfo(canonicalFile).isFile()) {
        return;
    }
    if (!QFile::remove(canonicalFile)) {
        qWarning() << "Failed to delete uploaded side-log file:" << logFileDir;
    }
}

void AppLogModel::copyLogTo(const QUrl& dest_file)
{
    QFile source(_logFile.fileName());
    const QString destination = FileUtils::toLocalFile(dest_file);
    if (source.fileName().isEmpty() || !source.exists() || !source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "The log file hasn't been defined yet or doesn't exist";
        return;
    }
    // The platform copy never overwrites an existing destination.
    const bool copied = destination.startsWith(QStringLiteral("content://"))
                            ? FileUtils::copyFile(source.fileName(), destination, 65536)
                            : source.copy(destination);
    source.close();
    if (!copied) {
        qWarning() << "Couldn't write log file to" << destination;
    }
}
