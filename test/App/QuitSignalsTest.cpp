#include "OrvQuitSignals.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <csignal>

class QuitSignalsTest : public QObject
{
    Q_OBJECT
private slots:
    void signalEndsLoopAndRestoresDefault_data();
    void signalEndsLoopAndRestoresDefault();
    void busyProgramEndsAfterDeadline();
};

void QuitSignalsTest::signalEndsLoopAndRestoresDefault_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void QuitSignalsTest::signalEndsLoopAndRestoresDefault()
{
    QFETCH(int, sig);
    installQuitSignalHandlers();
    static bool connected = false;
    if (!connected) {
        connectQuitSignals(QCoreApplication::instance());
        connected = true;
    }

    struct sigaction current {};
    QCOMPARE(::sigaction(sig, nullptr, &current), 0);
    QVERIFY(current.sa_handler == sigHandler);

    // The signal arrives while the loop runs; the loop must end through quit,
    // not through the safety timer.
    bool timedOut = false;
    QTimer::singleShot(0, [sig] { ::raise(sig); });
    QTimer safety;
    safety.setSingleShot(true);
    connect(&safety, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    safety.start(5000);
    QCoreApplication::exec();
    QVERIFY(!timedOut);

    // A second signal of the same kind now takes the default action.
    QCOMPARE(::sigaction(sig, nullptr, &current), 0);
    QVERIFY(current.sa_handler == SIG_DFL);
}

void QuitSignalsTest::busyProgramEndsAfterDeadline()
{
    // The main thread never returns to its loop: the quit request alone would
    // wait for ever, the deadline ends the process with the signal.
    QProcess probe;
    probe.start(qEnvironmentVariable("SKYLOOM_BUSY_PROBE"), { QStringLiteral("1000") });
    QVERIFY(probe.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&probe] { return probe.canReadLine() || probe.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(probe.readLine().trimmed(), QByteArray("busy"));
    ::kill(static_cast<pid_t>(probe.processId()), SIGTERM);
    QVERIFY2(probe.waitForFinished(20000), "still running long after SIGTERM");
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    QCOMPARE(probe.exitCode(), int(SIGTERM));
}

QTEST_GUILESS_MAIN(QuitSignalsTest)
#include "QuitSignalsTest.moc"
