/*
 * Tests the log path from the format of a line, through the message handler that limits and routes
 * it, to the model's rows and the main, side and crash-report files. The file tests give a fresh
 * AppLogModel a FakeEnvironment, log through addLine and read back the folders. The handler tests
 * share the global model and the `captured` list and depend on the order of the slots, since the
 * first installs the handlers and the second puts the test framework's own back. Two tests run
 * this executable again as a child, because they need a process that aborts or exits.
 */
#include "AppMessages.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace {

// Stands in for the online service: only its change signal is used.
class FakeOnlineService : public QObject
{
    Q_OBJECT
signals:
    // The environment hands this object out as a plain QObject, so the signal's name and signature
    // are what a connection can go by. The tests emit it by hand, and each emission must lead to a
    // new scan, even if the value is the same as before.
    void internetConnectionChanged(bool internetConnection);
};

// Stands in for the cloud log uploader's signals.
class FakeUploader : public QObject
{
    Q_OBJECT
signals:
    // The path is the uploader's claim about what it sent. The model deletes that file only when
    // it lies directly in the side-log folder, which uploadedFileDeletedOnlyInsideSideLogFolder
    // tries with several layouts.
    void uploadSucceeded(QString logFilePath);
    // Carries no value: a test has to set FakeEnvironment::vehicleInfo before it emits this,
    // because the answer is read from the environment.
    void gotVehicleInfo();
};

// The defaults describe a running application that logs to file but has no folders, no online
// service and no uploader. The methods return the fields as they are at the moment of the call, so
// a test can change an answer between two lines. The model gets a plain pointer to this object,
// and the services are plain pointers too; the tests declare services, environment and model in
// that order, so the model is destroyed first.
struct FakeEnvironment : AppLogEnvironment
{
    bool app = true;
    bool toFile = true;
    bool toolbox = true;
    bool settings = true;
    QString logs;
    QString resources;
    bool mvm = true;
    FakeOnlineService* online = nullptr;
    FakeUploader* uploader = nullptr;
    bool vehicleInfo = false;
    bool internet = false;
    bool acceptOffers = true;
    // Every offer is recorded, refused ones included, so the same path appears twice if two scans
    // offer it.
    QStringList offered;

    bool applicationExists() const override { return app; }
    bool logToFile() const override { return toFile; }
    bool toolboxExists() const override { return toolbox; }
    bool appSettingsAvailable() const override { return settings; }
    QString logSavePath() const override
    {
        logFolderLookups++;
        return logs;
    }
    // Mutable because logSavePath() is const; unusableLogFolderLookedUpOnce reads it to see how
    // often the model asked.
    mutable int logFolderLookups = 0;
    QString resourcesSavePath() const override { return resources; }
    bool multiVehicleManagerExists() const override { return mvm; }
    QObject* onlineService() const override { return online; }
    QObject* cloudLogUploader() const override { return uploader; }
    bool uploaderHasVehicleInfo() const override { return vehicleInfo; }
    bool internetConnection() const override { return internet; }
    bool offerSideLog(const QString& path) override
    {
        offered << path;
        return acceptOffers;
    }
};

// The log and resources folders of a save folder at `root`, the log folder made.
bool useFoldersIn(FakeEnvironment& env, const QString& root)
{
    env.logs = root + "/Logs";
    env.resources = root + "/.Resources";
    // The resources folder is left unmade on purpose, so that eachLineWrittenOnce can tell whether
    // the model created it.
    return QDir().mkpath(env.logs);
}

// Calls the slot by name with a direct connection, so the line is handled in this thread before
// the helper returns and a test can look at rows and files straight away. A failed QVERIFY in here
// marks the test as failed but returns from this helper alone; the caller goes on.
void addLine(AppLogModel& model, const QString& line)
{
    QVERIFY(QMetaObject::invokeMethod(&model, "threadsafeLog", Qt::DirectConnection, Q_ARG(QString, line)));
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A file that can't be opened reads like an empty one; the comparisons with expected lines
        // then fail.
        return {};
    }
    // The newline that ends the last line would give an empty piece: "a\nb\n" becomes "a" and "b".
    // Blank lines inside a file are dropped as well, so this can't show them.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The rights of a file as stat reports them (0600 and the like).
int fileMode(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // No masked mode is negative, so a missing file can't pass for one with the expected
        // rights.
        return -1;
    }
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    return int(info.st_mode & 0777);
}

// Creates the file or truncates an existing one, and leaves two bytes in it. The parent folder has
// to exist already.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x\n");
}

QStringList logEntries(const QString& folder)
{
    // The System flag lists links whose target is gone, which the Files flag alone leaves out; a
    // stale latestLink.log would otherwise go unseen. Folders are not listed, and the name filter
    // ignores case, so "*.log" matches ".LOG" too.
    return QDir(folder).entryList({"*.log"}, QDir::Files | QDir::System, QDir::Name);
}

// Filled by captureHandler, which the application's handler calls as the previous handler. Tests
// clear it just before they log, so that the counts cover their own lines.
QStringList captured;
// The handler that was in place before the first installation. Putting it back redirects qWarning
// and the like, but not msgHandler: tests that call msgHandler directly still find their lines in
// `captured`.
QtMessageHandler testlibHandler = nullptr;
void captureHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured << message;
}

} // namespace

class AppMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void format_data();
    void format();
    void formatSourceField_data();
    void formatSourceField();
    void handlerRoutesByCategory_data();
    // Has to stay ahead of the three handler tests that follow. The test framework runs the slots
    // in this order, and testlibHandler and the capturing handler on which they rely are set up
    // here.
    void handlerRoutesByCategory();
    void handlerFormatsLinesFromOtherThreads();
    void repeatedMessagesAreLimited();
    void longMessageIsCut();
    void rowRetention();
    void noFileWithoutApplicationOrFlag_data();
    void noFileWithoutApplicationOrFlag();
    void startupLinesHeadTheMainLogOnly();
    void retention_data();
    void retention();
    void emptyLogFolderCreatesNothingInWorkingDir();
    void unusableLogFolderLookedUpOnce_data();
    void unusableLogFolderLookedUpOnce();
    void logFilesStopAtSizeLimit();
    void logFilesReadableByOwnerOnly();
    void crashpadFileGetsEveryLineAndIsTruncated();
    void eachLineWrittenOnce_data();
    void eachLineWrittenOnce();
    void sideLogsOfEarlierRunsAreOffered();
    void sideLogOfferWaitsForIdentityAndInternet();
    void uploadedFileDeletedOnlyInsideSideLogFolder_data();
    void uploadedFileDeletedOnlyInsideSideLogFolder();
    void copyLogTo();
    void fatalLineReachesLogBeforeAbort();
    void linesLoggedWhileTheProcessExits();

private:
    // Holds the crash-report log. Its path comes from a static function and not from an
    // environment, so all models of this process share that one file, and tests that check it must
    // first get rid of what earlier tests left.
    QTemporaryDir _home;
};

void AppMessagesTest::initTestCase()
{
    QVERIFY(_home.isValid());
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", _home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (_home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (_home.path() + "/config").toUtf8());
    // A guard for the user's own data: later tests remove and truncate this file, so the run must
    // not go on if the new HOME had no effect on its path.
    QVERIFY(AppLogModel::crashpadLogFile().startsWith(_home.path()));
}

void AppMessagesTest::format_data()
{
    // An int and not a QtMsgType, so that the last row can hold 17, which is none of the
    // enumerators and must give the word UNKNOWN instead of a letter.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("letter");
    QTest::newRow("debug") << int(QtDebugMsg) << "D";
    QTest::newRow("warning") << int(QtWarningMsg) << "W";
    QTest::newRow("critical") << int(QtCriticalMsg) << "C";
    QTest::newRow("fatal") << int(QtFatalMsg) << "F";
    QTest::newRow("info") << int(QtInfoMsg) << "I";
    QTest::newRow("other") << 17 << "UNKNOWN";
}

void AppMessagesTest::format()
{
    QFETCH(int, type);
    QFETCH(QString, letter);
    // The folders in the path must not show up in the line; the field checked below holds the bare
    // file name.
    QMessageLogContext context("../src/A/Foo.cc", 57, "f()", "SomeLog");
    const QString line = formatLogMsg(static_cast<QtMsgType>(type), context, QStringLiteral("x y"));

    // The id goes through the same casts as in the line, to a signed 64-bit number, so that large
    // values print alike on both sides.
    const QString threadId = QString::number(static_cast<qint64>(reinterpret_cast<quintptr>(QThread::currentThreadId())));
    const QRegularExpression pattern(QStringLiteral("^\\[(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d)\\] \\[%1\\] \\[%2\\] \\[(.{30})\\] x y$")
                                         .arg(letter, threadId));
    const QRegularExpressionMatch match = pattern.match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));
    // The source field is aligned to the right in thirty characters: "Foo.cc:57" has nine, so 21
    // spaces come first.
    QCOMPARE(match.captured(5), QString(21, QLatin1Char(' ')) + QStringLiteral("Foo.cc:57"));
    // The time is UTC.
    const QTime stamp(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                      match.captured(4).toInt());
    // The five seconds allow for a slow run, while local time in a zone away from UTC would be off
    // by far more.
    QVERIFY(qAbs(stamp.msecsTo(QDateTime::currentDateTimeUtc().time())) < 5000);
}

void AppMessagesTest::formatSourceField_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("field");
    // Without a file name the field is just ":0", two characters after 28 spaces.
    QTest::newRow("no file, line 0") << QByteArray() << 0 << QString(28, QLatin1Char(' ')) + ":0";
    // Thirty is a minimum width and not a maximum: the 46 characters of the name and the five of
    // ":1234" come through whole, as 51.
    QTest::newRow("long name not cut")
        << QByteArray("/x/AVeryLongSourceFileNameThatExceedsTheField.cpp") << 1234
        << QStringLiteral("AVeryLongSourceFileNameThatExceedsTheField.cpp:1234");
    QTest::newRow("exactly thirty") << QByteArray("abcdefghijklmnopqrstuvw.h") << 12345
                                    << QStringLiteral("abcdefghijklmnopqrstuvw.h:12345");
}

void AppMessagesTest::formatSourceField()
{
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, field);
    // A context has a null file name when code is built without message context, as release builds
    // are by default, so the formatter has to accept null.
    QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line, nullptr, "default");
    const QString text = formatLogMsg(QtDebugMsg, context, QStringLiteral("m"));
    // The opening bracket in the expected text pins down the start of the field; without it, too
    // much padding would still match.
    QVERIFY2(text.endsWith(QStringLiteral("[%1] m").arg(field)), qPrintable(text));
}

void AppMessagesTest::handlerRoutesByCategory_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<bool>("reachesModel");
    // This category and the next are kept out of the model by exact, case-sensitive name. The rows
    // after them show that another spelling, or another category that starts with "qt.", still
    // gets through.
    QTest::newRow("qt.quick.layouts") << QByteArray("qt.quick.layouts") << false;
    QTest::newRow("qt.quick") << QByteArray("qt.quick") << false;
    QTest::newRow("Qt.quick.layouts (other case)") << QByteArray("Qt.quick.layouts") << true;
    QTest::newRow("qt.qml") << QByteArray("qt.qml") << true;
    QTest::newRow("default") << QByteArray("default") << true;
}

void AppMessagesTest::handlerRoutesByCategory()
{
    QFETCH(QByteArray, category);
    QFETCH(bool, reachesModel);

    // The slot runs once per data row, but the handlers may be installed just once: a second pass
    // would find the application's handler in place and store that in testlibHandler, losing the
    // test framework's own.
    static bool installed = false;
    if (!installed) {
        // The capturing handler goes in first, so that installHandler finds it as the previous one
        // and passes the formatted lines on to it.
        testlibHandler = qInstallMessageHandler(captureHandler);
        AppMessages::installHandler();
        installed = true;
    }
    AppLogModel* model = AppMessages::getModel();
    QVERIFY(model);
    // Lines from the handler reach the model through the event loop. Those still waiting from
    // earlier messages are delivered here, so that they don't count as new rows below.
    QCoreApplication::processEvents();
    const int before = model->rowCount();
    captured.clear();

    const QString text = QStringLiteral("routed %1").arg(QString::fromLatin1(category));
    QMessageLogContext context(__FILE__, __LINE__, Q_FUNC_INFO, category.constData());
    // Called directly and not through a logging macro, so that the context can name the category
    // under test and no category filter drops the message first.
    msgHandler(QtWarningMsg, context, text);
    QCoreApplication::processEvents();

    // The previous handler always receives the formatted line.
    QCOMPARE(captured.count(), 1);
    QVERIFY(captured.first().startsWith(QLatin1Char('[')));
    QVERIFY(captured.first().endsWith(text));
    QCOMPARE(model->rowCount() - before, reachesModel ? 1 : 0);
    if (reachesModel) {
        // The model must hold the very line the previous handler got, with the same time stamp,
        // and not one formatted a second time.
        QCOMPARE(model->index(model->rowCount() - 1).data().toString(), captured.first());
    }
}

void AppMessagesTest::handlerFormatsLinesFromOtherThreads()
{
    AppLogModel* model = AppMessages::getModel();
    QVERIFY(model);
    QCoreApplication::processEvents();
    const int before = model->rowCount();

    // Written in the worker and read here after wait() has returned, so no lock is needed. The
    // lines must carry this id, which shows that they are formatted in the thread that logs and
    // not in the model's.
    qint64 workerId = 0;
    QThread* worker = QThread::create([&workerId] {
        workerId = static_cast<qint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
        for (int i = 0; i < 20; ++i) {
            // The line number changes with each message, so these are not twenty messages from one
            // place, which the limit tested in repeatedMessagesAreLimited could cut short.
            QMessageLogContext context("worker.cpp", i, nullptr, "default");
            msgHandler(QtInfoMsg, context, QStringLiteral("worker line %1").arg(i));
        }
    });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    // The worker has ended, so all its lines are queued by now and one pass delivers them.
    QCoreApplication::processEvents();

    QCOMPARE(model->rowCount() - before, 20);
    for (int i = 0; i < 20; ++i) {
        const QString line = model->index(before + i).data().toString();
        QVERIFY2(line.contains(QStringLiteral("] [I] [%1] [").arg(workerId)), qPrintable(line));
        QVERIFY(line.endsWith(QStringLiteral("worker line %1").arg(i)));
    }

    // The remaining tests check messages through the test framework's own handler.
    qInstallMessageHandler(testlibHandler);
}

void AppMessagesTest::repeatedMessagesAreLimited()
{
    // A flood from one place (say, one warning per bad datagram) reaches the
    // console, the model and the files only a few times a second.
    AppLogModel* model = AppMessages::getModel();
    QVERIFY(model);
    QCoreApplication::processEvents();
    const int rowsBefore = model->rowCount();
    captured.clear();
    // Far more messages than the limit lets through, so most of them have to end up in the
    // left-out counts.
    constexpr int flood = 20000;
    const QMessageLogContext floodSite("UDPFlood.cpp", 360, nullptr, "default");
    const QMessageLogContext otherSite("Other.cpp", 12, nullptr, "default");
    for (int i = 0; i < flood; ++i) {
        msgHandler(QtWarningMsg, floodSite, QStringLiteral("Read datagram failed or zero"));
        // Halfway through, the flooding place is being held back already, so this message shows
        // that the limit is kept per place.
        if (i == flood / 2) {
            msgHandler(QtWarningMsg, otherSite, QStringLiteral("something else"));
        }
    }
    // The pattern is anchored at the end of the line, so the summary lines, which end in "left
    // out)", are not counted as passed.
    const int passed = captured.filter(QRegularExpression("Read datagram failed or zero$")).size();
    QVERIFY2(passed >= 1 && passed < 100, qPrintable(QString::number(passed)));
    // A slow machine (or a sanitizer build) may see the limit's second roll over during the
    // flood: each such roll-over adds one line that counts what was left out so far.
    const QRegularExpression leftOutLine("\\((\\d+) more messages from this place were left out\\)$");
    int leftOutDuringFlood = 0;
    int summaries = 0;
    for (const QString& line : qAsConst(captured)) {
        const QRegularExpressionMatch m = leftOutLine.match(line);
        if (m.hasMatch()) {
            leftOutDuringFlood += m.captured(1).toInt();
            ++summaries;
        }
    }
    // Another place is not held back by the flood.
    QCOMPARE(captured.filter(QRegularExpression("something else$")).size(), 1);
    QCoreApplication::processEvents();
    // The model must show the same lines as the console. With 10 messages passed and 1 summary,
    // for instance, 12 rows are expected: those 11 and the one from the other place.
    QCOMPARE(model->rowCount() - rowsBefore, passed + summaries + 1);

    // Once the flood is over the place logs again, and says how much was left out.
    QTest::qWait(1100);
    captured.clear();
    msgHandler(QtWarningMsg, floodSite, QStringLiteral("Read datagram failed or zero"));
    // One message gives two lines here: first the summary of what was held back since the last
    // one, then the message itself.
    QCOMPARE(captured.size(), 2);
    const QRegularExpressionMatch match = leftOutLine.match(captured.first());
    QVERIFY2(match.hasMatch(), qPrintable(captured.first()));
    // Every message of the flood either passed or was counted.
    const int leftOut = match.captured(1).toInt();
    // A summary counts what was left out since the one before it, so the counts add up without
    // overlap. For example, 10 passed, 9000 reported during the flood and 10990 reported now make
    // 20000.
    QCOMPARE(passed + leftOutDuringFlood + leftOut, flood);
    QVERIFY(captured.last().endsWith(QStringLiteral("Read datagram failed or zero")));

    // Fatal messages are never held back (not tried here: they end the process).
}

void AppMessagesTest::longMessageIsCut()
{
    captured.clear();
    const QString huge(8 * 1024 * 1024, QLatin1Char('v'));
    const QMessageLogContext context("Settings.cpp", 99, nullptr, "default");
    // The prefix and the 8 MiB of filler make 8388614 characters. The checks below want one short
    // line that keeps the start of the message and ends with a note on how many characters were
    // cut.
    msgHandler(QtDebugMsg, context, QStringLiteral("value ") + huge);
    QCOMPARE(captured.size(), 1);
    QVERIFY2(captured.first().size() < 20 * 1024, qPrintable(QString::number(captured.first().size())));
    QVERIFY(captured.first().contains(QStringLiteral("value vvvv")));
    QVERIFY(captured.first().endsWith(QStringLiteral(" more characters cut)")));
    // Delivers the line to the global model now, so that it isn't left waiting for a later test.
    QCoreApplication::processEvents();
}

void AppMessagesTest::rowRetention()
{
    // No environment is set, so this is about rows alone.
    AppLogModel model;
    for (int i = 0; i < 1000; ++i) {
        addLine(model, QStringLiteral("line %1").arg(i));
    }
    QCOMPARE(model.rowCount(), 1000);
    addLine(model, QStringLiteral("line 1000"));
    QCOMPARE(model.rowCount(), 1001);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("line 0"));
    addLine(model, QStringLiteral("line 1001"));
    QCOMPARE(model.rowCount(), 902);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("line 100"));
    QCOMPARE(model.index(901).data().toString(), QStringLiteral("line 1001"));
}

void AppMessagesTest::noFileWithoutApplicationOrFlag_data()
{
    QTest::addColumn<bool>("app");
    QTest::addColumn<bool>("toFile");
    // In each row one condition fails while the other holds, so either one alone must be enough to
    // prevent a file.
    QTest::newRow("no application") << false << true;
    QTest::newRow("log-to-file off") << true << false;
}

void AppMessagesTest::noFileWithoutApplicationOrFlag()
{
    QFETCH(bool, app);
    QFETCH(bool, toFile);
    QTemporaryDir logs;
    FakeEnvironment env;
    env.app = app;
    env.toFile = toFile;
    // The folder exists and can be written to, so if no file appears, the flag under test is the
    // reason.
    env.logs = logs.path();
    env.resources = logs.path() + "/.Resources";
    AppLogModel model;
    model.setEnvironment(&env);
    addLine(model, QStringLiteral("one"));
    addLine(model, QStringLiteral("two"));
    QVERIFY(!model.logFile().isOpen());
    QVERIFY(QDir(logs.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
}

void AppMessagesTest::startupLinesHeadTheMainLogOnly()
{
    QTemporaryDir logs;
    FakeOnlineService online;
    FakeUploader uploader;
    FakeEnvironment env;
    env.online = &online;
    env.uploader = &uploader;
    // While there is no toolbox the model can't open its files yet and has to hold the lines back.
    env.toolbox = false;
    env.logs = logs.path() + "/Logs";
    env.resources = logs.path() + "/.Resources";
    QVERIFY(QDir().mkpath(env.logs));
    AppLogModel model;
    model.setEnvironment(&env);
    addLine(model, QStringLiteral("early 1"));
    addLine(model, QStringLiteral("early 2"));
    QVERIFY(!model.logFile().isOpen());

    env.toolbox = true;
    // Nothing tells the model that the toolbox is there now. It asks the environment again with
    // this line, opens the files, writes the held lines and then this one.
    addLine(model, QStringLiteral("opener"));
    addLine(model, QStringLiteral("later"));
    QVERIFY(model.logFile().isOpen());
    // Read while the model still has the file open, so the lines must have got there without
    // waiting for a close.
    QCOMPARE(readLines(model.logFile().fileName()), QStringList({"early 1", "early 2", "opener", "later"}));

    // The main log file is named after the UTC time, in the Logs folder.
    const QFileInfo info(model.logFile().fileName());
    QCOMPARE(info.absolutePath(), QDir(env.logs).absolutePath());
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.log$").match(info.fileName()).hasMatch(),
             qPrintable(info.fileName()));

    // latestLink.log is a symbolic link to the absolute path of that file.
    const QFileInfo link(QDir(env.logs).filePath("latestLink.log"));
    QVERIFY(link.isSymLink());
    QCOMPARE(link.symLinkTarget(), info.absoluteFilePath());

    // The side log starts with the opening line, not with the buffered ones.
    const QStringList sideLogs = QDir(env.resources + "/temp_skl_logs").entryList({"skl-*.log"}, QDir::Files);
    QCOMPARE(sideLogs.count(), 1);
    QVERIFY(QRegularExpression("^skl-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d{3}\\.log$").match(sideLogs.first()).hasMatch());
    QCOMPARE(readLines(env.resources + "/temp_skl_logs/" + sideLogs.first()), QStringList({"opener", "later"}));
}

void AppMessagesTest::retention_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("survivors");

    QStringList twelve;
    for (int day = 1; day <= 12; ++day) {
        twelve << QStringLiteral("2024-05-%1_12-00-00.log").arg(day, 2, 10, QLatin1Char('0'));
    }
    // Nine of the old names are kept, taken from the top in descending order. The link sorts
    // first, as "l" comes after the digits, and uses up one place, so days 05 to 12 stay and 01 to
    // 04 go. In the last row there is no link, and nine dated files stay.
    QStringList newestEight = twelve.mid(4);
    QTest::newRow("link and twelve dated") << (QStringList(twelve) << "latestLink.log") << newestEight;
    QTest::newRow("three dated") << QStringList({"2024-01-01_00-00-00.log", "2024-01-02_00-00-00.log",
                                                 "2024-01-03_00-00-00.log"})
                                 << QStringList({"2024-01-01_00-00-00.log", "2024-01-02_00-00-00.log",
                                                 "2024-01-03_00-00-00.log"});
    // Upper-case extensions count too; the sort is by name, descending, case-sensitive.
    QTest::newRow("mixed case") << QStringList({"2024-01-01_00-00-00.LOG", "2024-01-02_00-00-00.log",
                                                "2024-01-03_00-00-00.log", "2024-01-04_00-00-00.log",
                                                "2024-01-05_00-00-00.log", "2024-01-06_00-00-00.log",
                                                "2024-01-07_00-00-00.log", "2024-01-08_00-00-00.log",
                                                "2024-01-09_00-00-00.log", "2024-01-10_00-00-00.log"})
                                << QStringList({"2024-01-02_00-00-00.log", "2024-01-03_00-00-00.log",
                                                "2024-01-04_00-00-00.log", "2024-01-05_00-00-00.log",
                                                "2024-01-06_00-00-00.log", "2024-01-07_00-00-00.log",
                                                "2024-01-08_00-00-00.log", "2024-01-09_00-00-00.log",
                                                "2024-01-10_00-00-00.log"});
}

void AppMessagesTest::retention()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, survivors);

    QTemporaryDir root;
    const QString logs = root.path() + "/Logs";
    QVERIFY(QDir().mkpath(logs));
    for (const QString& name : existing) {
        if (name == QLatin1String("latestLink.log")) {
            // The link points at the oldest file, which the clean-up removes, so the link would
            // dangle if the model kept it. The last check wants it to point at the new log file
            // instead.
            QVERIFY(QFile::link(logs + "/" + existing.first(), logs + "/" + name));
        } else {
            touch(logs + "/" + name);
        }
    }
    touch(logs + "/notes.txt");
    // A folder with a log file's name and a file with another extension must both survive the
    // clean-up.
    QVERIFY(QDir().mkpath(logs + "/folder.log"));

    FakeEnvironment env;
    env.logs = logs;
    env.resources = root.path() + "/.Resources";
    AppLogModel model;
    model.setEnvironment(&env);
    addLine(model, QStringLiteral("first"));
    QVERIFY(model.logFile().isOpen());

    QStringList expected = survivors;
    // Opening the log adds the new file and its link. The survivor lists leave the link out, so it
    // is counted once whether or not it was there before.
    expected << QFileInfo(model.logFile().fileName()).fileName() << "latestLink.log";
    expected.sort();
    QStringList actual = logEntries(logs);
    // Both lists are sorted the same way here, because the folder listing may order upper and
    // lower case differently.
    actual.sort();
    QCOMPARE(actual, expected);
    QVERIFY(QFile::exists(logs + "/notes.txt"));
    QVERIFY(QFileInfo(logs + "/folder.log").isDir());
    QCOMPARE(QFileInfo(logs + "/latestLink.log").symLinkTarget(), QFileInfo(model.logFile().fileName()).absoluteFilePath());
}

void AppMessagesTest::emptyLogFolderCreatesNothingInWorkingDir()
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // Qt takes an empty folder path as the working directory, so a model that went on without a
    // folder would write and clean up here. The working directory is therefore a throwaway one.
    QVERIFY(QDir::setCurrent(work.path()));
    touch(work.path() + "/keep-me.log");
    // Ten dated files and keep-me.log are more than the nine names a clean-up keeps, so one run
    // here by mistake would leave fewer than the eleven expected below.
    for (int i = 0; i < 10; ++i) {
        touch(work.path() + QStringLiteral("/2020-01-%1_00-00-00.log").arg(i + 10));
    }

    FakeEnvironment env;
    env.logs.clear();  // logSavePath() failed
    env.resources = work.path() + "/.Resources";
    AppLogModel model;
    model.setEnvironment(&env);
    addLine(model, QStringLiteral("x"));
    addLine(model, QStringLiteral("y"));
    // Put back before the checks, because a failed check returns at once and would leave the
    // process in a folder that is about to be deleted.
    QVERIFY(QDir::setCurrent(previous));

    QVERIFY(!model.logFile().isOpen());
    QCOMPARE(logEntries(work.path()).count(), 11);
    QVERIFY(!QFileInfo::exists(work.path() + "/latestLink.log"));
}

void AppMessagesTest::unusableLogFolderLookedUpOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no folder (save folder unusable)") << "empty";
    QTest::newRow("folder is a file") << "file";
}

void AppMessagesTest::unusableLogFolderLookedUpOnce()
{
    QFETCH(QString, kind);
    QTemporaryDir root;
    FakeEnvironment env;
    if (kind == QLatin1String("file")) {
        env.logs = root.path() + "/Logs";
        // Something exists at the path, but no file can be made inside it. In the other row the
        // path stays empty.
        touch(env.logs);
    }
    env.resources = root.path() + "/.Resources";
    AppLogModel model;
    model.setEnvironment(&env);
    // The model has to remember the failure. Without that, each line would ask for the folder
    // again, which the lookup count would show.
    for (int i = 0; i < 5000; ++i) {
        addLine(model, QStringLiteral("line %1").arg(i));
    }
    // Looked up for the first line, not again for each of the others.
    QCOMPARE(env.logFolderLookups, 1);
    QVERIFY(!model.logFile().isOpen());
}

void AppMessagesTest::logFilesStopAtSizeLimit()
{
    QTemporaryDir root;
    FakeOnlineService online;
    FakeUploader uploader;
    FakeEnvironment env;
    env.online = &online;
    env.uploader = &uploader;
    QVERIFY(useFoldersIn(env, root.path()));
    AppLogModel model;
    model.setEnvironment(&env);
    // Together with the two services set above, this makes the model write all three files, so
    // that the limit is tested on each.
    model.startCrashReportLog();
    // One character short of 1 MiB: with its newline, each line takes exactly 1 MiB in a file.
    const QString chunk(1024 * 1024 - 1, QLatin1Char('x'));
    // The limit in MiB and ten more lines, so that writing goes on well after the files should
    // have stopped growing.
    const int lines = int(AppLogModel::maxLogFileBytes / (1024 * 1024)) + 10;
    for (int i = 0; i < lines; ++i) {
        addLine(model, chunk);
    }
    QVERIFY(model.logFile().isOpen());
    const QStringList sideLogs = QDir(env.resources + "/temp_skl_logs").entryList({"skl-*.log"}, QDir::Files);
    QCOMPARE(sideLogs.size(), 1);
    for (const QString& path : { model.logFile().fileName(), AppLogModel::crashpadLogFile(),
                                 env.resources + "/temp_skl_logs/" + sideLogs.first() }) {
        const qint64 size = QFileInfo(path).size();
        // The lower bound catches a file that stops too early. The upper one leaves room for the
        // line that crosses the limit and for the closing note.
        QVERIFY2(size >= AppLogModel::maxLogFileBytes && size < AppLogModel::maxLogFileBytes + 2 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1: %2 bytes").arg(path).arg(size)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The closing note is at the very end, so the last 200 bytes are enough and the large file
        // need not be read whole.
        QVERIFY(file.seek(size - 200));
        QVERIFY2(file.readAll().endsWith("later lines are not written to this file.\n"), qPrintable(path));
    }
    // The model keeps taking lines.
    addLine(model, QStringLiteral("still shown"));
    QCOMPARE(model.index(model.rowCount() - 1).data().toString(), QStringLiteral("still shown"));
}

void AppMessagesTest::logFilesReadableByOwnerOnly()
{
    QTemporaryDir root;
    FakeOnlineService online;
    FakeUploader uploader;
    FakeEnvironment env;
    env.online = &online;
    env.uploader = &uploader;
    QVERIFY(useFoldersIn(env, root.path()));
    // A crash-report file left world-readable by an older version is made private too.
    QFile::remove(AppLogModel::crashpadLogFile());
    touch(AppLogModel::crashpadLogFile());
    // This is mode 0604. Opening an existing file leaves its mode alone, so the model has to
    // change the rights itself to pass the last check.
    QVERIFY(QFile::setPermissions(AppLogModel::crashpadLogFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    AppLogModel model;
    model.setEnvironment(&env);
    model.startCrashReportLog();
    addLine(model, QStringLiteral("secret-ish"));
    QVERIFY(model.logFile().isOpen());
    const QStringList sideLogs = QDir(env.resources + "/temp_skl_logs").entryList({"skl-*.log"}, QDir::Files);
    QCOMPARE(sideLogs.size(), 1);
    QCOMPARE(fileMode(model.logFile().fileName()), 0600);
    QCOMPARE(fileMode(env.resources + "/temp_skl_logs/" + sideLogs.first()), 0600);
    QCOMPARE(fileMode(AppLogModel::crashpadLogFile()), 0600);
}

void AppMessagesTest::crashpadFileGetsEveryLineAndIsTruncated()
{
    {
        // This model is gone at the end of the block, which closes the file with "run one" in it,
        // as an earlier run would leave it.
        AppLogModel first;
        first.startCrashReportLog();
        addLine(first, QStringLiteral("run one"));
    }
    AppLogModel model;
    // Logged before the crash-report log is started, so it must not appear in the file; it isn't
    // added later either, unlike the lines held for the main log.
    addLine(model, QStringLiteral("before the crash reporter"));
    model.startCrashReportLog();
    addLine(model, QStringLiteral("run two a"));
    // A second start in the same model must not truncate the file again: "run two a" has to
    // survive it.
    model.startCrashReportLog();
    addLine(model, QStringLiteral("run two b"));
    QCOMPARE(readLines(AppLogModel::crashpadLogFile()), QStringList({"run two a", "run two b"}));
}

void AppMessagesTest::eachLineWrittenOnce_data()
{
    QTest::addColumn<bool>("crashReporter");
    QTest::addColumn<bool>("uploader");
    QTest::newRow("neither") << false << false;
    QTest::newRow("crash reporter") << true << false;
    QTest::newRow("cloud log uploader") << false << true;
}

// Every line goes to the main log file; the crash-report log only while a crash
// reporter runs, the side log only while a cloud log uploader can send it. Without them
// neither file nor the side-log folder is made.
void AppMessagesTest::eachLineWrittenOnce()
{
    QFETCH(bool, crashReporter);
    QFETCH(bool, uploader);
    QTemporaryDir root;
    FakeOnlineService onlineService;
    FakeUploader cloudUploader;
    FakeEnvironment env;
    if (uploader) {
        // In the other rows both pointers stay null, which is how the environment says that there
        // is no uploader.
        env.online = &onlineService;
        env.uploader = &cloudUploader;
    }
    QVERIFY(useFoldersIn(env, root.path()));
    // An earlier test or row may have left this file behind, and the check that it exists would
    // then say nothing about this model.
    QFile::remove(AppLogModel::crashpadLogFile());
    {
        AppLogModel model;
        model.setEnvironment(&env);
        if (crashReporter) {
            model.startCrashReportLog();
        }
        addLine(model, QStringLiteral("one"));
        addLine(model, QStringLiteral("two"));
        QVERIFY(model.logFile().isOpen());
        // Checked with the file still open; the crash-report and side logs are read after the
        // block, when the model is gone.
        QCOMPARE(readLines(model.logFile().fileName()), QStringList({"one", "two"}));
    }
    QCOMPARE(QFile::exists(AppLogModel::crashpadLogFile()), crashReporter);
    if (crashReporter) {
        QCOMPARE(readLines(AppLogModel::crashpadLogFile()), QStringList({"one", "two"}));
    }
    const QString sideLogFolder = env.resources + "/temp_skl_logs";
    QCOMPARE(QDir(sideLogFolder).exists(), uploader);
    if (uploader) {
        const QStringList sideLogs = QDir(sideLogFolder).entryList({"skl-*.log"}, QDir::Files);
        QCOMPARE(sideLogs.size(), 1);
        QCOMPARE(readLines(sideLogFolder + "/" + sideLogs.first()), QStringList({"one", "two"}));
    }
    // Nothing else beside the main log files.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             uploader ? QStringList({".Resources", "Logs"}) : QStringList({"Logs"}));
}

void AppMessagesTest::sideLogsOfEarlierRunsAreOffered()
{
    QTemporaryDir root;
    FakeOnlineService online;
    FakeUploader uploader;
    FakeEnvironment env;
    env.logs = root.path() + "/Logs";
    env.resources = root.path() + "/.Resources";
    env.online = &online;
    env.uploader = &uploader;
    // Vehicle info and internet are there from the start, so the scan must come with the opening
    // of the log, without a signal from the services.
    env.vehicleInfo = true;
    env.internet = true;
    QVERIFY(QDir().mkpath(env.logs));
    const QString temp = env.resources + "/temp_skl_logs";
    QVERIFY(QDir().mkpath(temp));
    touch(temp + "/skl-2024-01-01-00-00-00-000.log");
    touch(temp + "/skl-2024-01-02-00-00-00-000.LOG");
    // Not a log file, so it must not be offered. The upper-case extension above does count.
    touch(temp + "/other.txt");

    AppLogModel model;
    model.setEnvironment(&env);
    // This also creates the current run's side log in the folder that is scanned; it must be
    // missing from the offers, as it is still being written.
    addLine(model, QStringLiteral("open"));

    QStringList offered = env.offered;
    // Sorted because the order of the offers is not part of what is tested.
    offered.sort();
    QCOMPARE(offered, QStringList({temp + "/skl-2024-01-01-00-00-00-000.log", temp + "/skl-2024-01-02-00-00-00-000.LOG"}));

    // A second scan offers nothing already accepted; the current run's side log never.
    model.uploadPendingSideLogs();
    QCOMPARE(env.offered.count(), 2);
}

void AppMessagesTest::sideLogOfferWaitsForIdentityAndInternet()
{
    QTemporaryDir root;
    FakeOnlineService online;
    FakeUploader uploader;
    FakeEnvironment env;
    env.logs = root.path() + "/Logs";
    env.resources = root.path() + "/.Resources";
    env.online = &online;
    env.uploader = &uploader;
    // Offers are refused at first, which shows that a refused file is not taken as dealt with.
    env.acceptOffers = false;
    QVERIFY(QDir().mkpath(env.logs));
    const QString temp = env.resources + "/temp_skl_logs";
    QVERIFY(QDir().mkpath(temp));
    touch(temp + "/skl-old.log");

    AppLogModel model;
    model.setEnvironment(&env);
    // The log is open and an old side log is waiting, but with neither vehicle info nor internet
    // nothing may be offered.
    addLine(model, QStringLiteral("open"));
    QVERIFY(env.offered.isEmpty());

    // Identity arrives, internet still missing: nothing offered yet.
    env.vehicleInfo = true;
    emit uploader.gotVehicleInfo();
    QVERIFY(env.offered.isEmpty());

    // Every change of the connection state scans again; a refused file comes back.
    env.internet = true;
    emit online.internetConnectionChanged(true);
    QCOMPARE(env.offered, QStringList({temp + "/skl-old.log"}));
    emit online.internetConnectionChanged(true);
    QCOMPARE(env.offered.count(), 2);

    // From here the offer is accepted. The first emission brings the third offer of the same file;
    // the second brings none, because the model remembers what was accepted. That leaves two
    // refused offers and one accepted.
    env.acceptOffers = true;
    emit online.internetConnectionChanged(true);
    emit online.internetConnectionChanged(true);
    QCOMPARE(env.offered.count(), 3);
}

void AppMessagesTest::uploadedFileDeletedOnlyInsideSideLogFolder_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("inside") << "inside" << true;
    QTest::newRow("outside") << "outside" << false;
    QTest::newRow("sibling folder with same prefix") << "sibling" << false;
    QTest::newRow("dot-dot out of the folder") << "dotdot" << false;
    QTest::newRow("link inside pointing outside") << "link" << false;
    QTest::newRow("sub-folder of the folder") << "subfolder" << false;
}

void AppMessagesTest::uploadedFileDeletedOnlyInsideSideLogFolder()
{
    QFETCH(QString, layout);
    QFETCH(bool, deleted);

    QTemporaryDir root;
    FakeOnlineService online;
    FakeUploader uploader;
    FakeEnvironment env;
    env.logs = root.path() + "/Logs";
    env.resources = root.path() + "/.Resources";
    env.online = &online;
    env.uploader = &uploader;
    QVERIFY(QDir().mkpath(env.logs));
    const QString temp = env.resources + "/temp_skl_logs";

    AppLogModel model;
    model.setEnvironment(&env);
    // Opening the log creates the side-log folder, which the files below need. It has to happen
    // before the uploader reports a path.
    addLine(model, QStringLiteral("open"));
    QVERIFY(QDir(temp).exists());

    QString reported;  // the path the uploader reports
    QString victim;    // the file that must survive (or go)
    if (layout == "inside") {
        victim = reported = temp + "/skl-old.log";
    } else if (layout == "outside") {
        victim = reported = env.logs + "/important.log";
    } else if (layout == "sibling") {
        QVERIFY(QDir().mkpath(temp + "_other"));
        // As text this path begins with the side-log folder's path, so a plain prefix comparison
        // would wrongly accept it.
        victim = reported = temp + "_other/skl-old.log";
    } else if (layout == "dotdot") {
        victim = env.resources + "/precious.log";
        // Begins with the side-log folder too, but ".." leads back out to the resources folder, so
        // the path has to be resolved before it is judged.
        reported = temp + "/../precious.log";
    } else if (layout == "link") {
        // The reported path is a link inside the folder, and the file it leads to is outside. The
        // check is on that file, not on the link.
        victim = env.logs + "/important.log";
        reported = temp + "/skl-link.log";
    } else if (layout == "subfolder") {
        // Only files directly in the side-log folder may go; one level deeper already counts as
        // outside.
        QVERIFY(QDir().mkpath(temp + "/nested"));
        victim = reported = temp + "/nested/skl-old.log";
    }
    touch(victim);
    if (layout == "link") {
        QVERIFY(QFile::link(victim, reported));
    }

    // Signal and model are in the same thread, so the slot has finished when emit returns and the
    // file can be checked at once.
    emit uploader.uploadSucceeded(reported);
    QCOMPARE(!QFileInfo::exists(victim), deleted);
    // The side log of the current run is untouched either way.
    QCOMPARE(QDir(temp).entryList({"skl-*.log"}, QDir::Files).count() >= 1, true);
}

void AppMessagesTest::copyLogTo()
{
    QTemporaryDir root;
    FakeEnvironment env;
    QVERIFY(useFoldersIn(env, root.path()));
    AppLogModel model;
    model.setEnvironment(&env);

    const QString dest = root.path() + "/copy.log";
    // Has to be announced before the call, with the exact text. The test also fails if the warning
    // never comes, so this checks the message as well. It needs the test framework's handler to be
    // back in place.
    QTest::ignoreMessage(QtWarningMsg, "The log file hasn't been defined yet or doesn't exist");
    // No line has been logged yet, so there is no log file to copy and no destination may be
    // created.
    model.copyLogTo(QUrl::fromLocalFile(dest));
    QVERIFY(!QFileInfo::exists(dest));

    addLine(model, QStringLiteral("copied line"));
    model.copyLogTo(QUrl::fromLocalFile(dest));
    QCOMPARE(readLines(dest), QStringList({"copied line"}));

    // An existing destination is not overwritten.
    addLine(model, QStringLiteral("second"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Couldn't write log file to \"%1\"").arg(dest)));
    model.copyLogTo(QUrl::fromLocalFile(dest));
    // The log holds two lines by now, so a copy that had gone through would show "second" as well.
    QCOMPARE(readLines(dest), QStringList({"copied line"}));
}

void AppMessagesTest::fatalLineReachesLogBeforeAbort()
{
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    // The child inherits the variables that initTestCase set for this process; without new values
    // it would share this test's folders.
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    child.setProcessEnvironment(environment);
    // The same executable: main() sees the argument and runs fatalChild instead of the tests.
    child.start(QCoreApplication::applicationFilePath(), {"--fatal-child"});
    QVERIFY(child.waitForFinished(20000));
    // A fatal message ends the process with an abort, which Qt reports as a crash. A normal exit
    // would mean that the message didn't end it.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The child works out the path under its own HOME, so it has to tell it; trimming removes the
    // newline.
    const QString crashpadPath = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QVERIFY2(crashpadPath.startsWith(home.path()), qPrintable(crashpadPath));
    // The child never closed this file in an orderly way, so what is in it was written before the
    // abort.
    const QStringList lines = readLines(crashpadPath);
    QCOMPARE(lines.count(), 2);
    QVERIFY(lines.at(0).endsWith("before the end"));
    QVERIFY(lines.at(1).contains("] [F] ["));
    QVERIFY(lines.at(1).endsWith("the end"));
    // The console (the previous handler) got the formatted line too.
    QVERIFY(QString::fromUtf8(child.readAllStandardError()).contains(lines.at(1)));
}

// Threads that still log while the process ends, its log model and the handler's own
// objects going with its static objects: each run of the child ends with exit code 0.
void AppMessagesTest::linesLoggedWhileTheProcessExits()
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    // Whether a thread logs at a bad moment of the shutdown is a matter of timing, so a single run
    // could miss a crash.
    constexpr int kRuns = 12;
    for (int run = 0; run < kRuns; run++) {
        QProcess child;
        child.setProcessEnvironment(environment);
        // Six threads log without a pause; through a pipe, all that output would pile up in this
        // process's buffer.
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {"--late-logger-child"});
        QVERIFY(child.waitForFinished(20000));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(QStringLiteral("run %1: exit status %2, code %3, output %4")
                                .arg(run).arg(child.exitStatus()).arg(child.exitCode()).arg(said)));
        // The threads were logging when the process began to end.
        QVERIFY2(said.contains("logging"), qPrintable(said));
    }
}

// Child process of linesLoggedWhileTheProcessExits: as the program's main, the handler
// installed before the application object, which goes before main returns; threads log
// from a few places and categories without a pause meanwhile and afterwards.
static int lateLoggerChild(int argc, char** argv)
{
    AppMessages::installHandler();
    {
        QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
        // Static because the detached threads go on counting after this block, and even this
        // function, has ended; a local variable would be gone by then. Atomic because six threads
        // add to it.
        static std::atomic<int> lines { 0 };
        for (int t = 0; t < 6; t++) {
            std::thread([t]() {
                static const QLoggingCategory category("LateLoggerLog");
                // Without an end on purpose: the threads are detached and stop only when the
                // process does, so they are still logging while the static objects are destroyed.
                for (int n = 0;; n++) {
                    switch (n % 3) {
                    case 0:
                        qWarning("late line %d %d", t, n);
                        break;
                    case 1:
                        qCWarning(category, "late category line %d", t);
                        break;
                    default:
                        qInfo("late info %d", n);
                        break;
                    }
                    lines++;
                }
            }).detach();
        }
        QElapsedTimer waited;
        waited.start();
        // Processing events lets the model take in the queued lines meanwhile. The loop ends after
        // 20000 lines, or after ten seconds on a slow machine, which is well within the parent's
        // twenty.
        while (lines < 20000 && waited.elapsed() < 10000) {
            QCoreApplication::processEvents();
        }
        fprintf(stdout, "%s\n", lines >= 20000 ? "logging" : "not logging");
        fflush(stdout);
    }
    // The application object is already gone here. Returning starts the destruction of the static
    // objects, the part of the shutdown that the parent test is about.
    return 0;
}

// Child process of fatalLineReachesLogBeforeAbort: logs one line, then a fatal one.
static int fatalChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    AppMessages::installHandler();
    // As a running crash reporter has it.
    AppMessages::getModel()->startCrashReportLog();
    fprintf(stdout, "%s\n", qPrintable(AppLogModel::crashpadLogFile()));
    // An abort does not flush the output buffers, and standard output is a pipe here, so without
    // this the path would be lost.
    fflush(stdout);
    qDebug() << "before the end";
    // Passes through the installed handler and then aborts, so the return below is not reached.
    qFatal("the end");
    return 0;
}

// Written out instead of QTEST_MAIN because the child roles have to be picked first: the test
// framework would reject their arguments, and lateLoggerChild must install the handler before an
// application object exists.
int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--fatal-child") == 0) {
        return fatalChild(argc, argv);
    }
    if (argc > 1 && qstrcmp(argv[1], "--late-logger-child") == 0) {
        return lateLoggerChild(argc, argv);
    }
    QCoreApplication app(argc, argv);
    AppMessagesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "AppMessagesTest.moc"
