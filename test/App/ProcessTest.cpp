// Whole-program tests: the real program is started as a separate process, as the
// unprivileged test user when this test runs as root (the program refuses root).

#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

#include <QScopeGuard>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "RunGuard.h"

#include <QDirIterator>
#include <QSet>
#include <QSharedMemory>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <atomic>
#include <thread>
#include <time.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/ipc.h>
#include <sys/socket.h>
#include <sys/sem.h>
#include <sys/wait.h>

using ProgramProcess::kRootWindowLine;
using ProgramProcess::Program;
using ProgramProcess::runningAsRoot;

class ProcessTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rootWindowLoadsWithoutQmlWarnings();
    void secondInstanceIsRefused();
    void guardIgnoresOtherUsersAndLeftovers();
    void guardLockOutOfOtherUsersReach();
    void guardNotBlockedByAnotherUsersSemaphores();
    void filesOfTheRunArePrivateAndLogWrittenOnce();
    void unusableSaveFolderFallsBackAndTellsWhere_data();
    void unusableSaveFolderFallsBackAndTellsWhere();
    void badSettingsDoNotHangStartUp_data();
    void badSettingsDoNotHangStartUp();
    void startAfterKilledInstance();
    void sigtermRunsShutdown();
    void sigtermAfterVideoFlood();
    void settingsVersioning_data();
    void settingsVersioning();
    void mapCacheUpgradeNotice_data();
    void mapCacheUpgradeNotice();
    void colorSchemeAfterRestart_data();
    void colorSchemeAfterRestart();
    void fontSizeFromTheStoredSetting_data();
    void fontSizeFromTheStoredSetting();
    void everySettingsDefaultWithinItsRange();
    void onScreenKeyboardFromTheStoredPreference_data();
    void onScreenKeyboardFromTheStoredPreference();
    void rootUserGetsErrorWindow();
    void exceptionInEventHandlerEndsProgram();

private:
    QString settingsFile() const { return ProgramProcess::settingsFile(_home->path()); }
    void writeSettings(const QMap<QString, QVariant>& values);
    void handHomeToTestUser();
    // The program started on the home as it stands, until its root window is made, then
    // ended by SIGTERM: what it wrote.
    void outputUntilRootWindow(QString& output);
    std::unique_ptr<Program> program(bool asTestUser = true)
    {
        return std::make_unique<Program>(_executable, _home->path(), _guardKey, asTestUser);
    }
    static QStringList qmlProblems(const QString& output);

    std::unique_ptr<QTemporaryDir> _programDir;
    QString _executable;
    QString _probe;
    std::unique_ptr<QTemporaryDir> _home;
    QString _guardKey;
};

void ProcessTest::initTestCase()
{
    const QString program = qEnvironmentVariable("SKYLOOM_PROGRAM");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QVERIFY(QFile::exists(qEnvironmentVariable("SKYLOOM_AS_TEST_USER")));
    // The test user must be able to read the program: run a copy from a folder
    // that everybody may enter.
    _programDir = std::make_unique<QTemporaryDir>();
    _executable = ProgramProcess::copyForTestUser(*_programDir, program, QStringLiteral("skyloom"));
    QVERIFY(!_executable.isEmpty());
    _probe = ProgramProcess::copyForTestUser(*_programDir, qEnvironmentVariable("SKYLOOM_EXCEPTION_PROBE"), QStringLiteral("probe"));
    QVERIFY(!_probe.isEmpty());
}

void ProcessTest::init()
{
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    QVERIFY(ProgramProcess::prepareHome(_home->path()));
    _guardKey = ProgramProcess::uniqueGuardKey();
}

void ProcessTest::cleanup()
{
    // Take the folder back so it can be removed.
    ProgramProcess::takeHomeBack(_home->path());
    _home.reset();
}

void ProcessTest::handHomeToTestUser()
{
    QVERIFY(ProgramProcess::handHomeToTestUser(_home->path()));
}

void ProcessTest::writeSettings(const QMap<QString, QVariant>& values)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        settings.setValue(it.key(), it.value());
    }
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
}

void ProcessTest::outputUntilRootWindow(QString& output)
{
    handHomeToTestUser();
    auto app = program();
    app->start();
    QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    output = app->output();
}

QStringList ProcessTest::qmlProblems(const QString& output)
{
    QStringList problems;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("qrc:/")) || line.contains(QLatin1String("QQmlApplicationEngine failed"))
            || line.contains(QLatin1String("ReferenceError")) || line.contains(QLatin1String("TypeError"))
            || line.contains(QLatin1String("could not be created"))) {
            problems.append(line);
        }
    }
    return problems;
}

void ProcessTest::rootWindowLoadsWithoutQmlWarnings()
{
    handHomeToTestUser();
    auto app = program();
    app->start();
    QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
    QTest::qWait(1500); // bindings and deferred loads settle
    QVERIFY(app->running());
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    const QStringList problems = qmlProblems(app->output());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

namespace {

int fileMode(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return int(info.st_mode & 0777);
}

QString findFile(const QString& folder, const QString& pattern)
{
    QDirIterator it(folder, { pattern }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Local UDP ports with a socket in this network namespace.
QSet<quint16> boundUdpPorts()
{
    QSet<quint16> ports;
    for (const QString& table : { QStringLiteral("/proc/net/udp"), QStringLiteral("/proc/net/udp6") }) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine(); // header
        while (!file.atEnd()) {
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
            if (fields.size() > 1) {
                ports.insert(static_cast<quint16>(fields[1].section(QLatin1Char(':'), -1).toUInt(nullptr, 16)));
            }
        }
    }
    return ports;
}

} // namespace

void ProcessTest::badSettingsDoNotHangStartUp_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QString>("warning");

    const QString link = QStringLiteral("LinkConfigurations/Link0/");
    QTest::newRow("link count of two billion") << QVariantMap{ { "LinkConfigurations/count", 2000000000 } }
                                               << "Link configuration count 2000000000 is more than 1000";
    QTest::newRow("host count of two billion")
        << QVariantMap{ { "LinkConfigurations/count", 1 }, { link + "type", 1 }, { link + "name", "Big" },
                        { link + "port", 14560 }, { link + "hostCount", 2000000000 } }
        << "host count 2000000000 is more than 256";
    QTest::newRow("listen port 70000") << QVariantMap{ { "LinkManager/udpListenPort", 70000 } } << "LinkManager/udpListenPort refused";
    QTest::newRow("listen port abc") << QVariantMap{ { "LinkManager/udpListenPort", "abc" } } << "LinkManager/udpListenPort refused";
    QTest::newRow("8 MiB value") << QVariantMap{ { "Huge/value", QString(8 * 1024 * 1024, QLatin1Char('v')) } }
                                 << "\"Huge/value\" is 8388608 characters long";
}

void ProcessTest::badSettingsDoNotHangStartUp()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QString, warning);
    writeSettings(settings);
    handHomeToTestUser();
    auto app = program();
    app->start();
    QVERIFY2(app->waitForOutput(kRootWindowLine, 60000), qPrintable(app->output().right(4000)));
    // Start-up goes on to the automatic UDP link on the default port, not on a
    // port cut to 16 bits (70000 would be 4464) nor a random one.
    QVERIFY2(QTest::qWaitFor([] { return boundUdpPorts().contains(14550); }, 30000), qPrintable(app->output().right(4000)));
    QVERIFY(!boundUdpPorts().contains(4464));
    // The log line may reach the output a moment after the port is bound.
    QVERIFY2(app->waitForOutput(warning, 10000), qPrintable(app->output().right(4000)));
    app->signal(SIGTERM);
    QVERIFY2(app->waitForFinished(30000), "SIGTERM did not end the program");
    QCOMPARE(app->exitCode(), 0);
    if (settings.contains(QStringLiteral("Huge/value"))) {
        ProgramProcess::takeHomeBack(_home->path());
        QVERIFY(!QSettings(settingsFile(), QSettings::IniFormat).contains(QStringLiteral("Huge/value")));
    }
}

void ProcessTest::guardIgnoresOtherUsersAndLeftovers()
{
    if (!runningAsRoot()) {
        QSKIP("needs a second user: run as root, with the program as the test user");
    }
    handHomeToTestUser();
    QProcess id;
    id.start(QStringLiteral("id"), { QStringLiteral("-u"), QStringLiteral("skyloom-test") });
    QVERIFY(id.waitForFinished());
    const QString testUid = QString::fromLatin1(id.readAllStandardOutput()).trimmed();
    QVERIFY(!testUid.isEmpty());

    // Another user's station (this test, as root) runs with the same key, and a
    // segment under the test user's own key is left over from elsewhere.
    RunGuard otherUsersStation(_guardKey + QStringLiteral("-0"));
    QVERIFY(otherUsersStation.tryToRun());
    QSharedMemory leftOver(RunGuard::generateKeyHash(_guardKey + QLatin1Char('-') + testUid, QStringLiteral("_sharedmemKey")));
    QVERIFY(leftOver.create(8));

    auto first = program();
    first->start();
    QVERIFY2(first->waitForOutput(kRootWindowLine), qPrintable(first->output()));

    // The user's own second start is still refused while the first runs.
    auto second = program();
    second->start();
    QVERIFY(second->waitForFinished());
    QCOMPARE(second->exitCode(), 255);
    QVERIFY(first->running());
    first->signal(SIGTERM);
    QVERIFY(first->waitForFinished());
}

// Without a runtime folder the lock file lives in a folder of the user's own. Another user
// (this test, as root) who makes the user's folder in the shared temporary folder first,
// open to all, and who makes and holds the lock file of the older, foreseeable name there,
// keeps the station from starting neither way.
void ProcessTest::guardLockOutOfOtherUsersReach()
{
    if (!runningAsRoot()) {
        QSKIP("needs a second user: run as root, with the program as the test user");
    }
    handHomeToTestUser();
    QProcess id;
    id.start(QStringLiteral("id"), { QStringLiteral("-u"), QStringLiteral("skyloom-test") });
    QVERIFY(id.waitForFinished());
    const QString testUid = QString::fromLatin1(id.readAllStandardOutput()).trimmed();
    QVERIFY(!testUid.isEmpty());
    const QString userKey = _guardKey + QLatin1Char('-') + testUid;
    const QString lockName = QStringLiteral("skyloom-%1.lock").arg(RunGuard::generateKeyHash(userKey, QStringLiteral("_lockFile")).left(16));

    QTemporaryDir tempRoot;
    QVERIFY(tempRoot.isValid());
    QVERIFY(QFile::setPermissions(tempRoot.path(), QFileDevice::Permissions(0x7777)));
    const QString squatted = QDir(tempRoot.path()).filePath(QStringLiteral("skyloom-") + testUid);
    QVERIFY(QDir().mkpath(squatted));
    QVERIFY(::chmod(QFile::encodeName(squatted).constData(), 0777) == 0);
    std::vector<int> held;
    for (const QString& path : { QDir(squatted).filePath(lockName), QDir(tempRoot.path()).filePath(lockName) }) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0666);
        QVERIFY2(fd >= 0, qPrintable(path));
        ::fchmod(fd, 0666);
        QVERIFY(::flock(fd, LOCK_EX | LOCK_NB) == 0);
        held.push_back(fd);
    }
    auto closeHeld = qScopeGuard([&held] {
        for (int fd : held) {
            ::close(fd);
        }
    });

    auto first = program();
    first->setEnvironmentValue(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    first->setEnvironmentValue(QStringLiteral("TMPDIR"), tempRoot.path());
    first->start();
    QVERIFY2(first->waitForOutput(kRootWindowLine), qPrintable(first->output()));

    // The user's own second start is still refused, through the lock in the user's own folder.
    auto second = program();
    second->setEnvironmentValue(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    second->setEnvironmentValue(QStringLiteral("TMPDIR"), tempRoot.path());
    second->start();
    QVERIFY(second->waitForFinished());
    QCOMPARE(second->exitCode(), 255);
    QVERIFY(QFile::exists(_home->filePath(QStringLiteral(".cache/skyloom/") + lockName)));
    first->signal(SIGTERM);
    QVERIFY(first->waitForFinished());
}

namespace {

// The file Qt's system semaphore of a key is named after, in the temporary folder
// (letters of the key, then its SHA-1): a name anybody can work out from the key.
QString qtSemaphoreFile(const QString& tempFolder, const QString& key)
{
    QString name = QStringLiteral("qipc_systemsem_");
    for (const QChar ch : key) {
        if ((ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) || (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))) {
            name += ch;
        }
    }
    name += QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    return QDir(tempFolder).filePath(name);
}

// A second local user for the tests that need one, made as scripts/as-test-user.sh
// makes the test user.
bool ensureSecondUser(const char* name)
{
    if (::getpwnam(name)) {
        return true;
    }
    QProcess useradd;
    useradd.start(QStringLiteral("useradd"), { QStringLiteral("-r"), QStringLiteral("-M"), QStringLiteral("-s"),
                                               QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(name) });
    return useradd.waitForFinished(30000) && ::getpwnam(name);
}

} // namespace

// Another local user who makes, in the shared temporary folder, the files of the system
// semaphores that the user's keys would name, and the semaphores themselves at zero and
// open to all, keeps the station from starting neither way: nothing but the lock in
// the user's own folder is used.
void ProcessTest::guardNotBlockedByAnotherUsersSemaphores()
{
    if (!runningAsRoot()) {
        QSKIP("needs a second user: run as root, with the program as the test user");
    }
    constexpr const char* kOtherUser = "skyloom-test2";
    QVERIFY2(ensureSecondUser(kOtherUser), "could not make the second test user");
    const passwd* other = ::getpwnam(kOtherUser);
    QVERIFY(other);
    const uid_t otherUid = other->pw_uid;
    const gid_t otherGid = other->pw_gid;
    handHomeToTestUser();
    const passwd* testUser = ::getpwnam("skyloom-test");
    QVERIFY(testUser);
    const QString userKey = _guardKey + QLatin1Char('-') + QString::number(testUser->pw_uid);

    QTemporaryDir tempRoot;
    QVERIFY(tempRoot.isValid());
    QVERIFY(::chmod(QFile::encodeName(tempRoot.path()).constData(), 01777) == 0);
    const QStringList files = {
        qtSemaphoreFile(tempRoot.path(), RunGuard::generateKeyHash(userKey, QStringLiteral("_memLockKey"))),
        qtSemaphoreFile(tempRoot.path(), RunGuard::generateKeyHash(userKey, QStringLiteral("_sharedmemKey"))),
    };
    std::vector<QByteArray> paths;
    for (const QString& file : files) {
        paths.push_back(QFile::encodeName(file));
    }
    // The other user at work, in a process of its own.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::setgid(otherGid) != 0 || ::setuid(otherUid) != 0) {
            ::_exit(2);
        }
        for (const QByteArray& path : paths) {
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
            if (fd < 0 || ::fchmod(fd, 0666) != 0) {
                ::_exit(3);
            }
            ::close(fd);
            const key_t key = ::ftok(path.constData(), 'Q');
            const int id = ::semget(key, 1, 0666 | IPC_CREAT);
            if (key == -1 || id == -1 || ::semctl(id, 0, SETVAL, 0) != 0) {
                ::_exit(4);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(QStringLiteral("status %1").arg(status)));
    std::vector<int> semaphores;
    for (const QByteArray& path : paths) {
        struct stat info;
        QVERIFY(::stat(path.constData(), &info) == 0 && info.st_uid == otherUid);
        const int id = ::semget(::ftok(path.constData(), 'Q'), 1, 0);
        QVERIFY(id >= 0);
        QCOMPARE(::semctl(id, 0, GETVAL), 0);
        semaphores.push_back(id);
    }
    auto removeSemaphores = qScopeGuard([&semaphores] {
        for (int id : semaphores) {
            ::semctl(id, 0, IPC_RMID);
        }
    });

    auto first = program();
    first->setEnvironmentValue(QStringLiteral("TMPDIR"), tempRoot.path());
    first->start();
    QVERIFY2(first->waitForOutput(kRootWindowLine, 60000), qPrintable(first->output().right(4000)));

    // The user's own second start is still refused.
    auto second = program();
    second->setEnvironmentValue(QStringLiteral("TMPDIR"), tempRoot.path());
    second->start();
    QVERIFY(second->waitForFinished());
    QCOMPARE(second->exitCode(), 255);
    QVERIFY2(second->output().contains(QLatin1String("A second instance of Skyloom is already running")), qPrintable(second->output()));
    QVERIFY(first->running());
    first->signal(SIGTERM);
    QVERIFY(first->waitForFinished());
}

// The run's log is written once to the main log file of the save folder's Logs folder,
// with a side log beside it that the cloud log uploader sends later; no crash-report log (no
// crash reporter runs). The files the run writes are its user's alone.
void ProcessTest::filesOfTheRunArePrivateAndLogWrittenOnce()
{
    const QString saveFolder = _home->filePath(QStringLiteral("Saved"));
    writeSettings({ { QStringLiteral("savePath"), saveFolder } });
    // An older version left the settings file readable by everybody.
    QVERIFY(QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    handHomeToTestUser();
    auto app = program();
    app->start();
    QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
    QString mainLog;
    QVERIFY2(QTest::qWaitFor([&]() {
                 mainLog = findFile(saveFolder + QStringLiteral("/Logs"), QStringLiteral("20*.log"));
                 return !mainLog.isEmpty() && fileText(mainLog).contains(QLatin1String(kRootWindowLine));
             }, 20000),
             qPrintable(app->output()));
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());

    QCOMPARE(fileText(mainLog).count(QLatin1String(kRootWindowLine)), 1);
    const QString sideLog = findFile(saveFolder + QStringLiteral("/.Resources/temp_skl_logs"), QStringLiteral("*.log"));
    QVERIFY(!sideLog.isEmpty());
    QVERIFY(sideLog != mainLog);
    QVERIFY(!fileText(sideLog).isEmpty());
    QCOMPARE(findFile(_home->path(), QStringLiteral("skl-crashpad.log")), QString());
    for (const QString& path : { settingsFile(), mainLog, sideLog }) {
        QVERIFY2(fileMode(path) == 0600, qPrintable(QStringLiteral("%1: %2").arg(path).arg(fileMode(path), 0, 8)));
    }
}

void ProcessTest::unusableSaveFolderFallsBackAndTellsWhere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file") << "file" << "it is a file, not a folder";
    QTest::newRow("another user's folder") << "theirs" << "this user may not write in it";
    QTest::newRow("a parent the user cannot make") << "missing" << "it does not exist and cannot be created";
}

// A save folder the program cannot use: the run's log is still written, in a private
// folder of the user's own, and the operator is told the save folder's problem and
// where the files go instead. The setting itself is kept.
void ProcessTest::unusableSaveFolderFallsBackAndTellsWhere()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind != QLatin1String("file") && !runningAsRoot()) {
        QSKIP("needs a second user: run as root, with the program as the test user");
    }
    // Folders of another user (this test, as root), open for everybody to read.
    QTemporaryDir others;
    QVERIFY(others.isValid());
    QVERIFY(QFile::setPermissions(others.path(), ProgramProcess::worldReadable()));
    const QString theirs = others.filePath(QStringLiteral("theirs"));
    QVERIFY(QDir().mkpath(theirs));
    QVERIFY(QFile::setPermissions(theirs, ProgramProcess::worldReadable()));
    const QString aFile = _home->filePath(QStringLiteral("Saved"));
    {
        QFile file(aFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString saveFolder = kind == QLatin1String("file")     ? aFile
                               : kind == QLatin1String("theirs") ? theirs
                                                                 : others.filePath(QStringLiteral("missing/save"));
    writeSettings({ { QStringLiteral("savePath"), saveFolder } });
    handHomeToTestUser();

    auto app = program();
    app->start();
    QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
    const QString fallback = _home->filePath(QStringLiteral(".local/share/orvane.com/Skyloom/FallbackSaveFolder"));
    QString mainLog;
    QVERIFY2(QTest::qWaitFor([&]() {
                 mainLog = findFile(fallback + QStringLiteral("/Logs"), QStringLiteral("20*.log"));
                 return !mainLog.isEmpty() && fileText(mainLog).contains(QLatin1String(kRootWindowLine));
             }, 20000),
             qPrintable(app->output().right(4000)));
    // The message the program shows, once.
    const QString told = QStringLiteral("The save folder \"%1\" cannot be used (%2). The application log, telemetry logs "
                                        "and other files are saved in \"%3\" instead.")
                             .arg(saveFolder, reason, fallback);
    // Its own message shown once the window is there (the program logs it also when it is
    // raised, before the window), not any other the program shows first.
    const auto shownAfterWindow = [&]() {
        const QString output = app->output();
        return output.mid(output.indexOf(QLatin1String(kRootWindowLine)))
            .split(QLatin1Char('\n')).filter(QStringLiteral("showAppMessage")).filter(QStringLiteral("cannot be used"));
    };
    QVERIFY2(QTest::qWaitFor([&]() { return !shownAfterWindow().isEmpty(); }, 30000), qPrintable(app->output().right(4000)));
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    // Raised before the window exists, the message is held and shown once the
    // window is there: once, with the folder, the reason and the fallback.
    const QString afterWindow = app->output().mid(app->output().indexOf(QLatin1String(kRootWindowLine)));
    const QStringList shown = afterWindow.split(QLatin1Char('\n')).filter(QStringLiteral("showAppMessage")).filter(QStringLiteral("cannot be used"));
    QCOMPARE(shown.size(), 1);
    // The log line quotes the message, its quotation marks escaped.
    QVERIFY2(shown.first().contains(QString(told).replace(QLatin1String("\""), QLatin1String("\\\""))),
             qPrintable(shown.first()));

    QCOMPARE(fileMode(fallback), 0700);
    QCOMPARE(fileMode(mainLog), 0600);
    ProgramProcess::takeHomeBack(_home->path());
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("savePath")).toString(), saveFolder);
    // Nothing was written where the program may not write.
    QVERIFY(QDir(theirs).isEmpty());
    QVERIFY(!QFileInfo::exists(others.filePath(QStringLiteral("missing"))));
    QVERIFY(QFileInfo(aFile).isFile());
}

void ProcessTest::secondInstanceIsRefused()
{
    handHomeToTestUser();
    auto first = program();
    first->start();
    QVERIFY2(first->waitForOutput(kRootWindowLine), qPrintable(first->output()));

    auto second = program();
    second->start();
    QVERIFY(second->waitForFinished());
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 255); // -1
    QVERIFY2(second->output().contains(QStringLiteral("A second instance of Skyloom is already running. Please close the other instance and try again.")),
             qPrintable(second->output()));
    QVERIFY(!second->output().contains(QLatin1String(kRootWindowLine)));

    // The first one is undisturbed and still holds its guard.
    QTest::qWait(300);
    QVERIFY(first->running());
    auto third = program();
    third->start();
    QVERIFY(third->waitForFinished());
    QCOMPARE(third->exitCode(), 255);

    first->signal(SIGTERM);
    QVERIFY(first->waitForFinished());
    QCOMPARE(first->exitCode(), 0);
}

void ProcessTest::startAfterKilledInstance()
{
    handHomeToTestUser();
    auto first = program();
    first->start();
    QVERIFY2(first->waitForOutput(kRootWindowLine), qPrintable(first->output()));
    first->signal(SIGKILL); // no clean-up at all
    QVERIFY(first->waitForFinished());

    auto second = program();
    second->start();
    QVERIFY2(second->waitForOutput(kRootWindowLine), qPrintable(second->output()));
    second->signal(SIGTERM);
    QVERIFY(second->waitForFinished());
    QCOMPARE(second->exitCode(), 0);
}

void ProcessTest::sigtermRunsShutdown()
{
    handHomeToTestUser();
    auto app = program();
    app->start();
    QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    QVERIFY2(app->output().contains(QStringLiteral("Shutting down")), qPrintable(app->output()));
}

namespace {

// A sender of H.264 over RTP to a UDP port on 127.0.0.1, from a thread of its own: the
// parameter sets of a 320x240 picture, then IDR slices of random bytes, perSecond packets
// a second (bursts of 20) until it is destroyed.
class RtpFlood
{
public:
    RtpFlood(quint16 port, int perSecond) : _port(port), _perSecond(perSecond) {}
    ~RtpFlood() { stop(); }

    void start()
    {
        _thread = std::thread([this]() { _run(); });
    }
    void stop()
    {
        _stop = true;
        if (_thread.joinable()) {
            _thread.join();
        }
    }
    quint64 sent() const { return _sent; }

private:
    // Baseline profile, level 3.0, 20x15 macroblocks, one reference frame, no VUI.
    static QByteArray sps() { return QByteArray::fromHex("6742c01ef40a0fc8"); }
    static QByteArray pps() { return QByteArray::fromHex("68ce3c80"); }

    static QByteArray rtp(const QByteArray& nal, quint16 sequence, quint32 timestamp, bool marker)
    {
        QByteArray packet(12, '\0');
        packet[0] = char(0x80);
        packet[1] = char((marker ? 0x80 : 0x00) | 96);
        packet[2] = char(sequence >> 8);
        packet[3] = char(sequence & 0xff);
        for (int i = 0; i < 4; i++) {
            packet[4 + i] = char((timestamp >> (24 - 8 * i)) & 0xff);
        }
        packet[8] = 0x12;
        packet[9] = 0x34;
        packet[10] = 0x56;
        packet[11] = 0x78;
        return packet + nal;
    }

    void _run()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in target {};
        target.sin_family = AF_INET;
        target.sin_port = htons(_port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray slice(1000, '\0');
        QRandomGenerator random(88);
        constexpr int kBurst = 20;
        timespec next {};
        clock_gettime(CLOCK_MONOTONIC, &next);
        const long step = 1000000000L / _perSecond * kBurst;
        quint16 sequence = 0;
        quint32 timestamp = 0;
        for (quint64 i = 0; !_stop; i++) {
            QByteArray packet;
            if (i % 32 == 0) {
                packet = rtp(sps(), sequence++, timestamp, false);
            } else if (i % 32 == 1) {
                packet = rtp(pps(), sequence++, timestamp, false);
            } else {
                slice[0] = char(0x65);
                for (int b = 1; b < slice.size(); b++) {
                    slice[b] = char(random.bounded(256));
                }
                timestamp += 3000;
                packet = rtp(slice, sequence++, timestamp, true);
            }
            ::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
            _sent++;
            if ((i + 1) % kBurst == 0) {
                next.tv_nsec += step;
                while (next.tv_nsec >= 1000000000L) {
                    next.tv_nsec -= 1000000000L;
                    next.tv_sec++;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            }
        }
        ::close(fd);
    }

    quint16 _port;
    int _perSecond;
    std::atomic<bool> _stop { false };
    std::atomic<quint64> _sent { 0 };
    std::thread _thread;
};

} // namespace

// The UDP video stream flooded with packets whose pictures cannot be decoded while the
// program is told to end: every run ends with the orderly shut-down and exit code 0,
// also while the stream's own threads were busy with the flood and logged to the end.
void ProcessTest::sigtermAfterVideoFlood()
{
    writeSettings({ { QStringLiteral("Video/videoSource"), QStringLiteral("UDP h.264 Video Stream") },
                    { QStringLiteral("Video/udpPort"), 5600 } });
    handHomeToTestUser();
    constexpr int kRuns = 4;
    for (int run = 0; run < kRuns; run++) {
        RtpFlood flood(5600, 20000);
        auto app = program();
        // The stream's receiver logs what it does, its close too.
        app->start({ QStringLiteral("--logging:VideoReceiverLog") });
        QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
        flood.start();
        // The stream is open and takes the flood.
        QVERIFY2(app->waitForOutput(QStringLiteral("streamingChanged( true )")), qPrintable(app->output()));
        const quint64 sentAtOpen = flood.sent();
        QVERIFY(QTest::qWaitFor([&]() { return flood.sent() >= sentAtOpen + 20000; }, 20000));
        app->signal(SIGTERM);
        QVERIFY(app->waitForFinished());
        flood.stop();
        const QString output = app->output();
        QVERIFY2(output.contains(QStringLiteral("Shutting down")), qPrintable(output.right(4000)));
        const bool clean = app->exitStatus() == QProcess::NormalExit && app->exitCode() == 0;
        if (!clean) {
            qInfo().noquote() << "The program's last lines:\n" << output.right(6000);
        }
        QVERIFY2(clean, qPrintable(QStringLiteral("run %1: exit status %2, code %3").arg(run).arg(app->exitStatus()).arg(app->exitCode())));
    }
}

void ProcessTest::settingsVersioning_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("resetNotice");
    QTest::addColumn<QString>("paramCache"); // what becomes of the cached parameters: kept, emptied, removed

    const QVariantMap user{ { "Units/distance", 2 }, { "MachineUuid", "0123456789abcdef0123456789abcdef" } };
    auto with = [&user](const QVariantMap& extra) {
        QVariantMap m = user;
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            m.insert(it.key(), it.value());
        }
        return m;
    };
    QTest::newRow("current version kept") << with({ { "SettingsVersion", 9 } }) << QStringList() << false << false << "kept";
    QTest::newRow("no version key kept") << user << QStringList() << false << false << "kept";
    QTest::newRow("older version cleared") << with({ { "SettingsVersion", 8 } }) << QStringList() << true << true << "kept";
    QTest::newRow("unreadable version cleared") << with({ { "SettingsVersion", "abc" } }) << QStringList() << true << true << "kept";
    QTest::newRow("pending reset with false") << with({ { "SettingsVersion", 9 }, { "DeleteAllSettingsNextBoot", false } }) << QStringList() << true << false << "emptied";
    QTest::newRow("option") << with({ { "SettingsVersion", 9 } }) << QStringList{ "--clear-settings" } << true << false << "emptied";
    QTest::newRow("option in capitals") << with({ { "SettingsVersion", 9 } }) << QStringList{ "--CLEAR-SETTINGS" } << true << false << "emptied";
    QTest::newRow("option with letters appended") << with({ { "SettingsVersion", 9 } }) << QStringList{ "--clear-settingsX" } << false << false << "kept";
    QTest::newRow("clear cache keeps settings") << with({ { "SettingsVersion", 9 } }) << QStringList{ "--clear-cache" } << false << false << "removed";
}

void ProcessTest::settingsVersioning()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, args);
    QFETCH(bool, cleared);
    QFETCH(bool, resetNotice);
    QFETCH(QString, paramCache);

    writeSettings(stored);
    const QString cacheDir = QFileInfo(settingsFile()).absolutePath() + QStringLiteral("/ParamCache");
    const QString cachedFile = cacheDir + QStringLiteral("/1_1.v2");
    QVERIFY(QDir().mkpath(cacheDir));
    {
        QFile file(cachedFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("cached");
    }
    // A file the user saved: a settings reset must leave it alone.
    const QString userFile = _home->path() + QStringLiteral("/Documents/Skyloom/Parameters/my-vehicle.params");
    QVERIFY(QDir().mkpath(QFileInfo(userFile).absolutePath()));
    {
        QFile file(userFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1\t1\tPARAM\t1\n");
    }
    handHomeToTestUser();

    auto app = program();
    app->start(args);
    QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
    QTest::qWait(300);
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);

    QSettings settings(settingsFile(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("SettingsVersion")).toInt(), 9);
    QCOMPARE(!settings.contains(QStringLiteral("Units/distance")), cleared);
    QVERIFY(!settings.contains(QStringLiteral("DeleteAllSettingsNextBoot")));
    const QString machineId = settings.value(QStringLiteral("MachineUuid")).toString();
    QCOMPARE(machineId.size(), 32);
    QCOMPARE(machineId != QStringLiteral("0123456789abcdef0123456789abcdef"), cleared);
    QCOMPARE(app->output().contains(QStringLiteral("Your saved settings have been reset to defaults.")), resetNotice);
    QVERIFY(QFile::exists(userFile));
    if (paramCache == QLatin1String("kept")) {
        QVERIFY(QFile::exists(cachedFile));
    } else if (paramCache == QLatin1String("emptied")) {
        QVERIFY(QDir(cacheDir).exists());
        QVERIFY(!QFile::exists(cachedFile));
    } else {
        QVERIFY(!QDir(cacheDir).exists());
    }
}

void ProcessTest::mapCacheUpgradeNotice_data()
{
    QTest::addColumn<int>("settingsVersion");
    QTest::addColumn<QString>("oldCache");     // a folder of an older map cache in the cache root; empty: none
    QTest::addColumn<bool>("settingsNotice");
    QTest::addColumn<bool>("mapNotice");
    QTest::newRow("nothing old") << 9 << QString() << false << false;
    QTest::newRow("old map cache") << 9 << "OrvMapCache300" << false << true;
    QTest::newRow("oldest map cache") << 9 << "OrvMapCache55" << false << true;
    QTest::newRow("old settings and old map cache") << 8 << "OrvMapCache304" << true << true;
}

// A map cache of an older format is removed at start, and the operator is told that
// the offline sets it held are gone; after the settings notice when both happen.
void ProcessTest::mapCacheUpgradeNotice()
{
    QFETCH(int, settingsVersion);
    QFETCH(QString, oldCache);
    QFETCH(bool, settingsNotice);
    QFETCH(bool, mapNotice);

    writeSettings({ { QStringLiteral("SettingsVersion"), settingsVersion } });
    const QString oldCacheDir = _home->path() + QStringLiteral("/.cache/") + oldCache;
    if (!oldCache.isEmpty()) {
        QVERIFY(QDir().mkpath(oldCacheDir));
        QFile tile(oldCacheDir + QStringLiteral("/orvMapCache.db"));
        QVERIFY(tile.open(QIODevice::WriteOnly));
        tile.write("old");
    }
    handHomeToTestUser();

    const QString mapText = QStringLiteral("The Offline Map Cache database has been upgraded. Your old map cache sets have been reset.");
    const QString settingsText = QStringLiteral("Your saved settings have been reset to defaults.");
    auto app = program();
    app->start();
    QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
    if (mapNotice) {
        QVERIFY2(app->waitForOutput(mapText), qPrintable(app->output()));
    }
    if (settingsNotice) {
        QVERIFY2(app->waitForOutput(settingsText), qPrintable(app->output()));
    }
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);

    const QString output = app->output();
    QCOMPARE(output.contains(mapText), mapNotice);
    QCOMPARE(output.contains(settingsText), settingsNotice);
    if (mapNotice && settingsNotice) {
        QVERIFY(output.indexOf(settingsText) < output.indexOf(mapText));
    }
    if (!oldCache.isEmpty()) {
        QVERIFY(!QDir(oldCacheDir).exists());
    }
}

void ProcessTest::colorSchemeAfterRestart_data()
{
    QTest::addColumn<QVariant>("stored");   // the settings file's indoorPalette; invalid: none stored
    QTest::addColumn<QString>("theme");
    QTest::newRow("Outdoor") << QVariant(0) << "Light";
    QTest::newRow("Indoor")  << QVariant(1) << "Dark";
    QTest::newRow("nothing stored: indoor") << QVariant() << "Dark";
}

// The colour scheme the user chose is the one the next start shows.
void ProcessTest::colorSchemeAfterRestart()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, theme);
    writeSettings({ { QStringLiteral("SettingsVersion"), 9 } });
    if (stored.isValid()) {
        writeSettings({ { QStringLiteral("indoorPalette"), stored } });
    }
    handHomeToTestUser();
    auto app = program();
    app->start({ QStringLiteral("--logging:OrvFactEnvironmentLog") });
    QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    const QStringList themes = app->output().split(QLatin1Char('\n')).filter(QStringLiteral("Colour theme"));
    QVERIFY2(!themes.isEmpty(), qPrintable(app->output()));
    QVERIFY2(themes.last().endsWith(theme), qPrintable(themes.join(QLatin1Char('\n'))));
}

void ProcessTest::fontSizeFromTheStoredSetting_data()
{
    QTest::addColumn<QVariant>("stored");   // the settings file's appFontPointSize; invalid: none stored
    QTest::addColumn<int>("points");        // the application font's size
    QTest::addColumn<QString>("told");      // what the log says of the stored size; empty: nothing
    QTest::newRow("9 pt") << QVariant(9) << 9 << "";
    QTest::newRow("the smallest, 6 pt") << QVariant(6) << 6 << "";
    QTest::newRow("the largest, 12 pt") << QVariant(12) << 12 << "";
    QTest::newRow("nothing stored: 11 pt") << QVariant() << 11 << "";
    // Not a size the General page gives: refused, and the default taken. Larger than 12 pt
    // the fly view's panels no longer stand whole beside each other at 1280x800.
    for (int refused : { 16, 48, 200, 5 }) {
        QTest::newRow(qPrintable(QStringLiteral("stored %1: 11 pt").arg(refused)))
            << QVariant(refused) << 11
            << QStringLiteral("Settings value appFontPointSize refused: \"%1\" Value must be within 6 and 12 - the default 11 is used").arg(refused);
    }
}

// The interface's default font takes the size of the application font setting at the
// start, 11 pt with nothing stored whatever the desktop's size, and 11 pt too for a
// stored size the setting refuses, which the log names.
void ProcessTest::fontSizeFromTheStoredSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(int, points);
    QFETCH(QString, told);
    writeSettings({ { QStringLiteral("SettingsVersion"), 9 } });
    if (stored.isValid()) {
        writeSettings({ { QStringLiteral("appFontPointSize"), stored } });
    }
    QString output;
    outputUntilRootWindow(output);
    if (QTest::currentTestFailed()) {
        return;
    }
    const QStringList lines = output.split(QLatin1Char('\n')).filter(QStringLiteral("Application font:"));
    QVERIFY2(lines.count() == 1, qPrintable(output.right(3000)));
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Application font: (\\d+) pt")).match(lines.first());
    QVERIFY2(size.hasMatch(), qPrintable(lines.first()));
    QCOMPARE(size.captured(1).toInt(), points);
    if (!told.isEmpty()) {
        QVERIFY2(output.contains(told), qPrintable(output.right(3000)));
    } else {
        QVERIFY2(!output.contains(QStringLiteral("appFontPointSize refused")), qPrintable(output.right(3000)));
    }
}

// The program as started with nothing stored: no setting's declared default lies outside
// the range the setting declares (the log would say "Invalid default value" for it).
void ProcessTest::everySettingsDefaultWithinItsRange()
{
    writeSettings({ { QStringLiteral("SettingsVersion"), 9 } });
    QString output;
    outputUntilRootWindow(output);
    if (QTest::currentTestFailed()) {
        return;
    }
    const QStringList refused = output.split(QLatin1Char('\n')).filter(QStringLiteral("Invalid default value"));
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join(QLatin1Char('\n'))));
}

void ProcessTest::onScreenKeyboardFromTheStoredPreference_data()
{
    QTest::addColumn<QVariant>("stored");   // the build's ShowVirtualKeyboard; invalid: none stored
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("asked for") << QVariant(true) << true;
    QTest::newRow("switched off") << QVariant(false) << false;
    QTest::newRow("nothing stored") << QVariant() << false;
}

// The build's on-screen keyboard preference, read before the application object exists,
// chooses the program's input method: the virtual keyboard's input context is the one
// the window's focus goes to (its own log lines say so).
void ProcessTest::onScreenKeyboardFromTheStoredPreference()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, keyboard);
    writeSettings({ { QStringLiteral("SettingsVersion"), 9 } });
    if (stored.isValid()) {
        writeSettings({ { QStringLiteral("CustomSettings/ShowVirtualKeyboard"), stored } });
    }
    handHomeToTestUser();
    auto app = program();
    app->setEnvironmentValue(QStringLiteral("QT_IM_MODULE"), QString());
    app->setEnvironmentValue(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.virtualkeyboard*=true"));
    app->start();
    QVERIFY2(app->waitForOutput(kRootWindowLine), qPrintable(app->output()));
    if (keyboard) {
        QVERIFY2(app->waitForOutput(QStringLiteral("PlatformInputContext::setFocusObject")), qPrintable(app->output().right(3000)));
    } else {
        QTest::qWait(1000);
        QVERIFY2(!app->output().contains(QLatin1String("PlatformInputContext::")), qPrintable(app->output().right(3000)));
    }
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
}

void ProcessTest::rootUserGetsErrorWindow()
{
    if (!runningAsRoot()) {
        QSKIP("Needs root: the program refuses only the root user here.");
    }
    auto app = program(false);
    app->start();
    QVERIFY2(app->waitForOutput(QStringLiteral("Error window created")), qPrintable(app->output()));
    QVERIFY(app->output().contains(QStringLiteral("You are running Skyloom as root.")));
    QTest::qWait(500);
    QVERIFY(app->running()); // the window waits for the user
    QVERIFY(!app->output().contains(QLatin1String(kRootWindowLine)));
    QVERIFY(!QFile::exists(settingsFile())); // no settings were touched
    app->signal(SIGTERM);
    QVERIFY(app->waitForFinished());
    QCOMPARE(app->exitCode(), 0);
    const QStringList problems = qmlProblems(app->output());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void ProcessTest::exceptionInEventHandlerEndsProgram()
{
    handHomeToTestUser();
    Program probe(_probe, _home->path(), _guardKey);
    probe.start();
    QVERIFY(probe.waitForFinished());
    const QString output = probe.output();
    // Reported once (the second exception comes while the first is handled), then the end.
    QCOMPARE(output.count(QStringLiteral("Caught an exception of")), 1);
    QVERIFY2(output.contains(QStringLiteral("Caught an exception of 'std::runtime_error' while sending event:")), qPrintable(output));
    QVERIFY(output.contains(QStringLiteral("what(): probe failure")));
    QVERIFY(output.contains(QStringLiteral("Receiver type: ")));
    QVERIFY(output.contains(QStringLiteral("Terminating program")));
    QVERIFY(probe.exitStatus() == QProcess::CrashExit || probe.exitCode() != 0);
    QVERIFY(probe.exitCode() != 4); // it did not run on to the normal end
}

QTEST_GUILESS_MAIN(ProcessTest)
#include "ProcessTest.moc"
