/*
 * Checks the command line option parser and the single-instance guard, under a core application
 * without a GUI. The parser tests share one helper, which builds a writable argv, runs a four-row
 * option table over it and hands back the flags, the logging value and, on request, the arguments
 * left over. The guard tests take a fresh random key each, so a running program or another test
 * can't disturb them. Their steps depend on order, because a guard's answer depends on which
 * earlier guard holds the key at that moment.
 */
#include "CmdLineOptParser.h"
#include "RunGuard.h"

#include <QCryptographicHash>
#include <QUuid>
#include <QtTest>

#include <vector>

class CmdLineTest : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void parseRemovesFoundArguments();
    void keyHash();
    void guardBlocksSecondHolder();
    void segmentWithoutRunningInstanceDoesNotRefuse();
};

// Runs the program's option table over @p args (argv[0] is added).
struct ParsedOptions {
    bool clearSettings = false;
    bool clearCache = false;
    bool logging = false;
    bool fakeMobile = false;
    // The marker is neither empty nor a plausible value, so "--logging", which leaves the string
    // alone, can be told from "--logging:", which empties it.
    QString loggingValue = QStringLiteral("<untouched>");
};

static ParsedOptions parseArgs(const QStringList& args, bool remove, QStringList* remaining = nullptr)
{
    // These byte arrays own the characters that argv points into, so they must outlive the parser
    // call and the reading of the remaining arguments.
    std::vector<QByteArray> storage;
    storage.push_back("skyloom");
    for (const QString& a : args) {
        storage.push_back(a.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (auto& s : storage) {
        argv.push_back(s.data());
    }
    // The closing null pointer is not counted in argc, as in a real argv: one argument gives argc
    // 2 and three pointers.
    argv.push_back(nullptr);
    int argc = int(storage.size());

    ParsedOptions o;
    CmdLineOpt_t table[] = {
        { "--clear-settings", &o.clearSettings, nullptr },
        { "--clear-cache", &o.clearCache, nullptr },
        { "--logging", &o.logging, &o.loggingValue },
        { "--fake-mobile", &o.fakeMobile, nullptr },
    };
    // The 4 must match the rows of the table. With remove set, the call lowers argc and closes the
    // gaps in argv, which the loop below relies on.
    ParseCmdLineOptions(argc, argv.data(), table, 4, remove);
    if (remaining) {
        remaining->clear();
        for (int i = 1; i < argc; i++) {
            remaining->append(QString::fromLocal8Bit(argv[i]));
        }
    }
    return o;
}

void CmdLineTest::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("clearSettings");
    QTest::addColumn<bool>("clearCache");
    QTest::addColumn<bool>("logging");
    QTest::addColumn<QString>("loggingValue");
    QTest::addColumn<bool>("fakeMobile");

    const QString untouched = QStringLiteral("<untouched>");
    QTest::newRow("none") << QStringList() << false << false << false << untouched << false;
    QTest::newRow("lower case") << QStringList{ "--clear-settings" } << true << false << false << untouched << false;
    QTest::newRow("upper case") << QStringList{ "--CLEAR-SETTINGS" } << true << false << false << untouched << false;
    QTest::newRow("letters appended") << QStringList{ "--clear-settingsX" } << false << false << false << untouched << false;
    QTest::newRow("prefix only") << QStringList{ "--clear" } << false << false << false << untouched << false;
    QTest::newRow("logging list") << QStringList{ "--logging:ParameterManagerLog,LinkManagerLog" } << false << false << true
                                  << QStringLiteral("ParameterManagerLog,LinkManagerLog") << false;
    QTest::newRow("logging alone") << QStringList{ "--logging" } << false << false << true << untouched << false;
    // A null and an empty QString compare equal, so this row accepts either, but not the marker.
    QTest::newRow("logging empty value") << QStringList{ "--logging:" } << false << false << true << QString() << false;
    QTest::newRow("logging mixed case") << QStringList{ "--LoGGing:A" } << false << false << true << QStringLiteral("A") << false;
    QTest::newRow("value only after first colon") << QStringList{ "--logging:a:b" } << false << false << true << QStringLiteral("a:b") << false;
    // The table gives this option no string to fill, so the value is dropped while the flag is
    // still set.
    QTest::newRow("value on option without slot") << QStringList{ "--fake-mobile:yes" } << false << false << false << untouched << true;
    QTest::newRow("last occurrence wins") << QStringList{ "--logging:First", "--logging:Second" } << false << false << true
                                          << QStringLiteral("Second") << false;
    QTest::newRow("several options") << QStringList{ "--clear-cache", "other", "--fake-mobile" } << false << true << false << untouched << true;
    QTest::newRow("single dash") << QStringList{ "-clear-settings" } << false << false << false << untouched << false;
}

void CmdLineTest::parse()
{
    QFETCH(QStringList, args);
    const ParsedOptions o = parseArgs(args, false);
    QTEST(o.clearSettings, "clearSettings");
    QTEST(o.clearCache, "clearCache");
    QTEST(o.logging, "logging");
    QTEST(o.loggingValue, "loggingValue");
    QTEST(o.fakeMobile, "fakeMobile");
}

void CmdLineTest::parseRemovesFoundArguments()
{
    QStringList remaining;
    // Two matches stand next to each other at the start, which shows that an argument sliding into
    // a freed place is still examined.
    const ParsedOptions o = parseArgs({ "--clear-cache", "--fake-mobile", "keep", "--logging:X", "also" }, true, &remaining);
    QVERIFY(o.clearCache);
    QVERIFY(o.fakeMobile);
    QCOMPARE(o.loggingValue, QStringLiteral("X"));
    QCOMPARE(remaining, (QStringList{ "keep", "also" }));

    parseArgs({ "--clear-cache", "keep" }, false, &remaining);
    QCOMPARE(remaining, (QStringList{ "--clear-cache", "keep" }));
}

void CmdLineTest::keyHash()
{
    // The expected text is worked out separately: key and suffix joined, hashed with SHA-1 and
    // written as hex, so 20 bytes give 40 digits.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash("OrvaneRunGuardKey_memLockKey", QCryptographicHash::Sha1).toHex());
    QCOMPARE(RunGuard::generateKeyHash(QStringLiteral("OrvaneRunGuardKey"), QStringLiteral("_memLockKey")), expected);
    QCOMPARE(expected.size(), 40);
    QVERIFY(RunGuard::generateKeyHash("k", "_memLockKey") != RunGuard::generateKeyHash("k", "_sharedmemKey"));
}

void CmdLineTest::guardBlocksSecondHolder()
{
    const QString key = QUuid::createUuid().toString();
    RunGuard first(key);
    QVERIFY(!first.isAnotherRunning());
    QVERIFY(first.tryToRun());
    {
        // The inner block destroys the refused guard before the third one asks, so the third also
        // shows that this destructor does not free the key.
        RunGuard second(key);
        QVERIFY(second.isAnotherRunning());
        QVERIFY(!second.tryToRun());
    }
    // The refused guard left the first one in place.
    RunGuard third(key);
    QVERIFY(third.isAnotherRunning());

    first.release();
    RunGuard fourth(key);
    QVERIFY(!fourth.isAnotherRunning());
    QVERIFY(fourth.tryToRun());
    fourth.release();
    QFile::remove(RunGuard::lockFilePath(key));
}

void CmdLineTest::segmentWithoutRunningInstanceDoesNotRefuse()
{
    // A segment under the guard's key that no running instance of this user
    // holds: left behind, made by another user, or another key that the system's
    // key derivation maps to the same number. It never refuses a start.
    const QString key = QUuid::createUuid().toString();
    // The name is derived as the guard derives its own, and the segment exists until this object
    // goes at the end of the test.
    QSharedMemory stray(RunGuard::generateKeyHash(key, QStringLiteral("_sharedmemKey")));
    QVERIFY(stray.create(8));

    RunGuard guard(key);
    QVERIFY(!guard.isAnotherRunning());
    QVERIFY(guard.tryToRun());
    // The instance that started refuses the next one as before.
    RunGuard second(key);
    QVERIFY(second.isAnotherRunning());
    QVERIFY(!second.tryToRun());
    guard.release();
    // The same object now answers differently, so the state is looked up at each call and not
    // remembered.
    QVERIFY(!second.isAnotherRunning());
    QFile::remove(RunGuard::lockFilePath(key));
}

QTEST_GUILESS_MAIN(CmdLineTest)
#include "CmdLineTest.moc"
